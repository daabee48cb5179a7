// The wizard tests' entry: one QApplication on the offscreen platform for every test, a
// simulator registry of the program's own, and the signals that end a session blocked.
#include <gtest/gtest.h>

#include <pthread.h>

#include <QApplication>
#include <csignal>
#include <cstdlib>

#include "tests/support/private_registry.h"
#include "ui/wizard/wizard_texts.h"

namespace {

// The offscreen platform's note that it cannot pass size hints on says nothing about the tests.
QtMessageHandler g_standardHandler = nullptr;

void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!text.contains(QStringLiteral("propagateSizeHints")) && g_standardHandler != nullptr) {
        g_standardHandler(type, context, text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const stb::test::PrivateRuntimeFolder runtime;
    // Blocked in every thread, as a window program's watch of them blocks them: a signal sent to
    // the test process reaches only that watch.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&ending, number);
    }
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    g_standardHandler = qInstallMessageHandler(QuietMessages);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The widget file dialog, which the tests drive like a person.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(stb::APPLICATION_TITLE));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
