// The program's helper (pictures/picturehelper.h). Started with `--pictures`, it decodes picture
// files one after another for the program (pictureserver.h) until the program closes its socket.
// Started without, it is the metafile helper: it reads one request on its standard input
// (pictures/metafileprotocol.h), plays the metafile with libwmf and writes the answer on its
// standard output. The program starts one for each metafile it measures or draws and ends it when
// the file's time is up, so nothing libwmf does with a damaged file (a record that runs for
// minutes, a crash) reaches the program.

#include "metafileprotocol.h"
#include "pictureserver.h"
#include "wmf.h"

#include <QGuiApplication>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using namespace kumi::detail;

int g_argc = 1;
char g_name[] = "kumishashin-helper";
char g_platform[] = "-platform";
char g_offscreen[] = "offscreen";
char* g_argv[] = {g_name, g_platform, g_offscreen, nullptr};

// Double-byte text is drawn with Qt's text engine, which wants an application object; most
// metafiles have none, and start faster without it.
bool startTextEngine()
{
    static std::unique_ptr<QGuiApplication> app;
    if (!app && !QCoreApplication::instance()) {
        g_argc = 3;
        app = std::make_unique<QGuiApplication>(g_argc, g_argv);
    }
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--pictures") == 0) return kumi::helper::servePictures(0);
    // Never outlives the program that asked.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) return 1;
    MetafileRequest request;
    if (!readRequest(0, request)) return 2;
    // Whatever happens inside libwmf, this process ends: the program kills it when the time is up,
    // the processor-time limit does if the program cannot.
    kumi::helper::limit(RLIMIT_CPU, rlim_t(request.milliseconds / 1000 + 2));
#if !defined(__SANITIZE_ADDRESS__)
    // A damaged header can make libwmf allocate gigabytes: fail them here, where it costs nothing.
    // (AddressSanitizer's own bookkeeping takes terabytes of address space, so not under it.)
    kumi::helper::limit(RLIMIT_DATA, rlim_t(512) * 1024 * 1024 + rlim_t(request.data.size()) * 4 +
                                         rlim_t(kMaxMetafileDrawPixels) * 4 * 2);
#endif
    setTextEngineStarter(startTextEngine);
    const Deadline deadline = threadWork() + std::chrono::milliseconds(request.milliseconds);
    const Metafile answer = playMetafile(request.data, request.render, request.size,
                                         request.maxPixels, request.maxSide, deadline);
    request.data = QByteArray();
    return writeAnswer(1, answer) ? 0 : 3;
}
