#pragma once

#include <atomic>
#include <QByteArray>
#include <QString>

namespace rudu::fulltext {

// The text of an office file through the installed office program (headless,
// a throw-away profile, at most `timeLimitMs`); empty when there is no
// program or it fails. Runs in the index's thread; a conversion ends at once
// when `stop` is set.
QString officeFileText(const QByteArray& bytes, const QString& extension, int timeLimitMs = 60000,
                       const std::atomic_bool* stop = nullptr);

} // namespace rudu::fulltext
