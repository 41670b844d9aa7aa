/*
 * Builds the platform and main form, then loads the form and runs the message loop.
 */
#include "ui/application.h"
#include "ui/frm_tintmill.h"
#include "ui/win32/win32_platform.h"

namespace tintmill::ui {

int runApplication(int, char**) {
    Win32Platform platform;
    frmTintmill form(platform);
    return platform.run([&form] { form.load(); });
}

} // namespace tintmill::ui
