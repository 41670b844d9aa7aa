/*
 * Creates the Qt application and platform, loads the form through run before the event loop, and
 * returns run's exit status.
 */
#include "ui/application.h"
#include "ui/frm_tintmill.h"
#include "ui/qt/qt_platform.h"

#include <QApplication>

namespace tintmill::ui {

int runApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tintmill");

    QtPlatform platform;
    frmTintmill form(platform);
    return platform.run([&form] { form.load(); });
}

} // namespace tintmill::ui
