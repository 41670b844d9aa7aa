// The preview panel beside the file dialogs' list, apart from any toolkit: what it shows, how
// its swatches are laid out, and the thread that reads files for it.
#pragma once

#include "tintmill/pass.h"
#include "ui/platform.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tintmill::ui {

struct PreviewContent {
    std::vector<PaletteEntry> colours;
    std::string caption; // empty, with no colours, when there is nothing to show
    // Shown first and marked as a warning: a type chosen that the content contradicts.
    std::string warning;

    friend bool operator==(const PreviewContent&, const PreviewContent&) = default;
};

// The file an open dialog would take, as its content shows it, and what this program does
// with it: "JASC-PAL, 256 colours. Choose JASC (Paintshop Pro) to convert it.", or, for a
// file only tintmill-convert converts, which files this program converts. Nothing when no
// file is chosen or the name is a folder's (the dialog goes into it), "No such file" for a
// name no file has.
PreviewContent selectionPreview(const std::string& fileUtf8);

// The source as the conversion will read it with `type`, captioned "Read as <choice>:
// 256 colours", or the sentence the conversion would fail with. When the source's content
// shows another format, the warning says so: "This file looks like a GIMP palette, not
// StarCraft: the colours shown are what StarCraft would make of it".
PreviewContent sourcePreview(const std::string& sourceUtf8, FormatTag type);

// `text` with every word wider than `available` (as `widthOf` measures it) shortened in its
// middle, where "..." takes the place of what is left out; a long file name keeps its
// beginning and its extension. Words are separated by spaces and line ends.
std::string elideLongWords(const std::string& text, int available,
                           const std::function<int(const std::string&)>& widthOf);

// The file that a dialog's "File name" text names, as the dialog's OK button takes it: a full
// path as it is, anything else within `folder`, the folder the dialog shows; quotes around
// the name are dropped. Empty when nothing is typed, when the dialog shows no folder of the
// file system and the name is no full path, and for a pattern such as "*.pal", which the
// dialog applies as a filter instead of opening it.
std::string typedFile(const std::string& folderUtf8, const std::string& typedUtf8);

// What the panel of a dialog shows for `preview`, with `selected` the file under selection.
PreviewContent previewFor(const DialogPreview& preview, const std::string& selectedUtf8);

// Square swatches: 16 x 16 for 256 colours, fewer for fewer.
struct SwatchGrid {
    int columns = 0;
    int rows = 0;
};
SwatchGrid swatchGrid(std::size_t colourCount);

// Reads previews on a thread of its own, so that a slow or stuck file never holds up a
// dialog. Only the latest request counts; older results are dropped.
class PreviewWorker {
public:
    // `ready` runs on the worker's thread whenever a result can be taken; it must only wake
    // the user-interface thread, which then calls take().
    explicit PreviewWorker(std::function<void()> ready);
    // Does not wait for a read in progress; its result is dropped.
    ~PreviewWorker();
    PreviewWorker(const PreviewWorker&) = delete;
    PreviewWorker& operator=(const PreviewWorker&) = delete;

    void request(std::function<PreviewContent()> job);
    // The result of the latest request, once, when it is there.
    std::optional<PreviewContent> take();

private:
    struct State;
    std::shared_ptr<State> m_state;
    bool m_started = false;
};

} // namespace tintmill::ui
