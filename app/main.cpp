#include "ui/frm_tintmill.h"
#include "ui/qt/qt_platform.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tintmill");

    tintmill::ui::QtPlatform platform;
    tintmill::ui::frmTintmill form(platform);
    return platform.run([&form] { form.load(); });
}
