#pragma once

#include <QObject>

namespace rudu::platform {

// The requests from outside to end the program (on Linux SIGTERM, SIGINT and
// SIGHUP), delivered into the event loop as a signal of this object. While
// one lives, those requests no longer end the process at once.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Takes the requests back from a library that installed its own handling
    // meanwhile (the embedded database engine shuts itself down on SIGTERM and
    // SIGINT when it is loaded; the program must store its work first).
    void takeOver();

Q_SIGNALS:
    // `number` is the platform's number of the request (SIGTERM ...).
    void terminationRequested(int number);

private:
    struct Private;
    Private* d;
};

} // namespace rudu::platform
