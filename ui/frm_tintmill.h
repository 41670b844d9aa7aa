// The program's one window and the conversion flow: four questions (source file, source
// type, destination file, destination type), the conversion, and the offer of another.
#pragma once

#include "tintmill/pass.h"
#include "ui/common_dialog.h"
#include "ui/platform.h"

#include <optional>
#include <string>

namespace tintmill::ui {

class frmTintmill {
public:
    explicit frmTintmill(Platform& platform);

    // Runs the load handler, reporting a failure as every handler does.
    void load();

    void Form_Load();
    void JASC_Click() { choiceClicked(FormatTag::JASC); }
    void MS_Click() { choiceClicked(FormatTag::MS); }
    void SC_Click() { choiceClicked(FormatTag::SC); }

    std::string SourceFile;
    std::string DestFile;
    std::optional<FormatTag> SourceType; // empty until chosen in this cycle
    std::optional<FormatTag> DestType;
    CommonDialog CommonDialog1;

private:
    void choiceClicked(FormatTag tag);
    void Convert();
    // Nothing inside the flow catches; a failure that reaches an event handler is shown,
    // and ends the program.
    void runHandler(void (frmTintmill::*handler)());

    Platform& m_platform;
};

} // namespace tintmill::ui
