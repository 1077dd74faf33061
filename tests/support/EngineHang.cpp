// A stand-in preloaded (LD_PRELOAD) into a program under test: the engine
// call named by RUDU_TEST_ENGINE_HANG ("detach" or "shutdown") never returns,
// as a detach stuck in the engine does. The file RUDU_TEST_ENGINE_HANG_MARK is
// written when the call starts hanging. Every other call goes to the engine.
#include <ibase.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

void hangIf(const char* call)
{
    const char* wanted = std::getenv("RUDU_TEST_ENGINE_HANG");
    if (!wanted || std::strcmp(wanted, call) != 0)
        return;
    if (const char* mark = std::getenv("RUDU_TEST_ENGINE_HANG_MARK")) {
        const int fd = ::open(mark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    for (;;)
        ::pause();
}

template <class F> F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ISC_STATUS ISC_EXPORT isc_detach_database(ISC_STATUS* status, isc_db_handle* db)
{
    hangIf("detach");
    static const auto real =
        next<ISC_STATUS (*)(ISC_STATUS*, isc_db_handle*)>("isc_detach_database");
    return real(status, db);
}

int ISC_EXPORT fb_shutdown(unsigned int timeout, const int reason)
{
    hangIf("shutdown");
    static const auto real = next<int (*)(unsigned int, const int)>("fb_shutdown");
    return real(timeout, reason);
}
}
