#include "documents/viewers/AddressViewer.h"

#include "common/widgets/SlotGuard.h"
#include "storage/DataSet.h"
#include "viewers/web/WebBrowser.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace rudu::documents {

QWidget* AddressViewer::widget()
{
    return m_s.browser;
}

void AddressViewer::showDocument(int)
{
    m_s.browserLayout();
    const QString address = m_s.record->field(QStringLiteral("FILENAME")).asString().trimmed();
    if (!address.isEmpty()) {
        m_s.browser->navigate(address);
        return;
    }
    // No address yet (a new document): an empty page, never the previous one.
    m_s.browser->navigate(ViewerSurface::displayPage());
    m_s.browser->waitForReady();
    m_s.browser->setBodyInnerHtml(QString());
}

bool AddressViewer::leaveDocument()
{
    runGuarded(
        [this] {
            m_s.browser->stop();
            m_s.browser->navigate(ViewerSurface::displayPage());
            m_s.browser->waitForReady();
        },
        false);
    return true;
}

void AddressViewer::layOutEditor(bool)
{
    m_s.browser->stop();
    m_s.browser->navigate(ViewerSurface::displayPage());
    m_s.browser->waitForReady();
    m_s.browser->setDesignMode(QStringLiteral("Off"));
    m_s.richTextToolbar->hide();
    m_s.addressLabel->setText(QStringLiteral("网址"));
    m_s.addressEdit->setReadOnly(false);
    m_s.goButton->setToolTip(QStringLiteral("点击访问该网址"));
    m_s.goButton->setAccessibleName(QStringLiteral("点击访问该网址"));
    m_s.goButton->show();
    m_s.addressBar->show();
    m_s.pageToolbar->hide();
    m_s.browserLayout();
}

void AddressViewer::editEnded()
{
    m_s.pageToolbar->hide();
    if (!m_s.record->field(QStringLiteral("FILENAME")).asString().trimmed().isEmpty())
        m_s.browser->navigate(m_s.record->field(QStringLiteral("FILENAME")).asString());
    else
        runGuarded([this] { m_s.browser->setDesignMode(QStringLiteral("off")); });
}

} // namespace rudu::documents
