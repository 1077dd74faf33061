#pragma once

#include "viewers/office/OfficeConverter.h"
#include "viewers/office/OleContainer.h"

#include <memory>
#include <QByteArray>

class QLabel;
class QPdfDocument;
class QPdfView;
class QStackedLayout;
class QTemporaryDir;

namespace rudu {

// The container on LibreOffice: the preview is the document converted to PDF
// by a headless LibreOffice and shown page under page; opening and editing
// hand the temporary copy to LibreOffice (or the desktop's program for it).
class OfficeOleContainer : public OleContainer
{
    Q_OBJECT

public:
    // The mouse wheel scrolls the preview by this many pixels per notch.
    static constexpr int kWheelStep = 25;

    explicit OfficeOleContainer(QWidget* parent = nullptr);
    ~OfficeOleContainer() override;

    void createLinkToFile(const QString& path) override;
    void doVerb(int verb) override;
    void run() override;
    State state() const override;
    void close() override;
    void destroyObject() override;
    bool modified() const override;
    void setUnmodified() override;
    QString linkedFile() const override { return m_file; }
    int previewPageCount() const override;
    void scrollToTopLeft() override;

    int conversionTimeLimit() const { return m_timeLimitMs; }
    void setConversionTimeLimit(int ms) { m_timeLimitMs = ms; }
    QPdfView* previewView() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool officeHasFileOpen() const;
    void showStatus(const QString& text);

    QString m_file;
    QString m_writtenKey;
    QPdfDocument* m_document = nullptr;
    QPdfView* m_view = nullptr;
    QLabel* m_status = nullptr;
    QStackedLayout* m_pages = nullptr;
    OfficeConverter* m_converter = nullptr;    // the conversion in progress
    std::unique_ptr<QTemporaryDir> m_uncached; // a preview that could not be kept
    quint64 m_generation = 0;
    qint64 m_officePid = 0;
    bool m_handedOver = false;
    bool m_previewShown = false;
    int m_timeLimitMs = OfficeConverter::kDefaultTimeLimitMs;
    int m_wheelRemainder = 0;
};

} // namespace rudu
