/*
 * Sets up full-text search for the window: a service on the program folder's database, an office
 * reader limited to a minute that ends when the service stops, and registration as the host's
 * FullTextSearch. Rebuild progress drives the status bar and hint. The window's closing stops the
 * service, which starts at once.
 */
#include "fulltext/InstallFullText.h"

#include "common/core/ProgramFolder.h"
#include "common/core/SystemIni.h"
#include "fulltext/FullTextService.h"
#include "fulltext/OfficeText.h"
#include "host/WindowHost.h"

namespace rudu::fulltext {

namespace {
constexpr int kOfficeTimeLimitMs = 60000;
} // namespace

FullTextService* installFullText(host::WindowHost& host)
{
    FullTextService::Settings settings;
    settings.databasePath = ProgramPath(QStringLiteral("QMSX.FDB"));
    settings.password = secrets::databasePassword();
    settings.office = [](const QByteArray& bytes, const QString& extension,
                         const std::atomic_bool& stop) {
        return officeFileText(bytes, extension, kOfficeTimeLimitMs, &stop);
    };
    // Parented to the host, so it is deleted with the host.
    auto* service = new FullTextService(std::move(settings), &host);
    host.provide<host::FullTextSearch>(service, service);
    // Emitted from the index's thread; the host as context runs this in the host's thread. A
    // percent of -1 clears the hint.
    QObject::connect(service, &FullTextService::rebuildProgress, &host, [&host](int percent) {
        host.showProgress(percent);
        host.showHint(percent < 0 ? QString()
                                  : QStringLiteral("正在建立全文索引 %1%").arg(percent));
    });
    QObject::connect(&host, &host::WindowHost::closing, service, [service] { service->stop(); });
    service->start();
    return service;
}

} // namespace rudu::fulltext
