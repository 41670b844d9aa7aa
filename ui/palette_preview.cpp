#include "ui/palette_preview.h"

#include "tintmill/file_error.h"
#include "tintmill/palette.h"
#include "tintmill/preview.h"
#include "tintmill/text_paths.h"
#include "ui/window_layout.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

namespace tintmill::ui {

namespace {

namespace fs = std::filesystem;

std::string choiceCaption(FormatTag type) {
    for (const ChoiceDefinition& choice : choiceDefinitions) {
        if (choice.name == formatTagText(type))
            return choice.caption;
    }
    return std::string(formatTagText(type));
}

bool isDesktopFormat(FormatTag format) {
    const auto formats = desktopFormats();
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// "a GIMP palette", "an ACT palette", "a JASC (Paintshop Pro) palette": the format as the
// window offers it where it does.
std::string paletteOfFormat(FormatTag format) {
    std::string name =
        isDesktopFormat(format) ? choiceCaption(format) : std::string(formatInfo(format).title);
    name += " palette";
    const bool vowel = std::string_view("AEIOUaeiou").find(name[0]) != std::string_view::npos;
    return (vowel ? "an " : "a ") + name;
}

// What this program does with a file whose content shows `preview.format`.
std::string whatThisProgramDoes(const PalettePreview& preview) {
    constexpr std::string_view otherProgram = "; tintmill-convert converts this one.";
    const FormatTag format = *preview.format;
    if (preview.passReadsTheSame) {
        if (preview.mayBeVga)
            return "Choose " + choiceCaption(format) +
                   " to convert its bytes as they are; tintmill-convert --from " +
                   std::string(formatInfo(FormatTag::VGA).name) + " converts a VGA palette.";
        return "Choose " + choiceCaption(format) + " to convert it.";
    }
    switch (format) {
    case FormatTag::JASC:
        return "This program converts 256-colour " + choiceCaption(format) +
               " files with CR LF line ends" + std::string(otherProgram);
    case FormatTag::MS:
        return "This program converts 256-colour " + choiceCaption(format) +
               " palettes as Windows writes them" + std::string(otherProgram);
    default:
        return "This program converts 256-colour " + choiceCaption(FormatTag::JASC) + ", " +
               choiceCaption(FormatTag::MS) + " and " + choiceCaption(FormatTag::SC) + " palettes" +
               std::string(otherProgram);
    }
}

// The format `file`'s content shows, told from its first bytes as the command line tells it;
// only a regular file is opened.
std::optional<FormatTag> formatShownBy(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return std::nullopt;
    try {
        return detectPaletteFormat({.path = file, .bytes = std::nullopt});
    } catch (const ConversionError&) {
        return std::nullopt; // gone or unreadable: the reading above has said so
    }
}

} // namespace

PreviewContent selectionPreview(const std::string& fileUtf8) {
    if (fileUtf8.empty())
        return {};
    const fs::path file = pathFromUtf8(fileUtf8);
    if (auto preview = previewPalette(file)) {
        std::string caption = preview->caption;
        if (preview->format)
            caption += ". " + whatThisProgramDoes(*preview);
        return {std::move(preview->colours), std::move(caption), {}};
    }
    // Nothing to show for a folder, or for a file that is there but cannot be read; a name
    // that no file has must not leave the panel empty, as if nothing had been typed.
    std::error_code error;
    if (fs::exists(file, error) || error)
        return {};
    return {{}, "No such file", {}};
}

PreviewContent sourcePreview(const std::string& sourceUtf8, FormatTag type) {
    const fs::path source = pathFromUtf8(sourceUtf8);
    ConversionPreview preview = previewConversion(source, type);
    PreviewContent content;
    if (preview.colours.empty()) {
        content.caption = asSentence(preview.failure, {source});
    } else {
        content.colours = std::move(preview.colours);
        content.caption = "Read as " + choiceCaption(type) + ": " +
                          std::to_string(paletteEntryCount) + " colours";
    }
    // Scrambled colours alone do not say what went wrong: a wrong type chosen for the source.
    if (const auto shown = formatShownBy(source); shown && *shown != type) {
        const std::string chosen = choiceCaption(type);
        content.warning = "This file looks like " + paletteOfFormat(*shown) + ", not " + chosen +
                          (content.colours.empty()
                               ? ": reading it as " + chosen + " fails"
                               : ": the colours shown are what " + chosen + " would make of it");
    }
    return content;
}

std::string typedFile(const std::string& folderUtf8, const std::string& typedUtf8) {
    std::string_view name = typedUtf8;
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    if (name.empty() || name.find_first_of("*?") != std::string_view::npos)
        return {};
    const fs::path typed = pathFromUtf8(name);
    if (typed.is_absolute())
        return utf8(typed);
    // Within no folder, a relative name would be taken against this process's own folder.
    if (folderUtf8.empty())
        return {};
    return utf8(pathFromUtf8(folderUtf8) / typed);
}

PreviewContent previewFor(const DialogPreview& preview, const std::string& selectedUtf8) {
    if (preview.sourceType)
        return sourcePreview(preview.sourceFile, *preview.sourceType);
    return selectionPreview(selectedUtf8);
}

std::string elideLongWords(const std::string& text, int available,
                           const std::function<int(const std::string&)>& widthOf) {
    constexpr std::string_view ellipsis = "...";
    std::string result;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(" \n", begin), text.size());
        std::string word = text.substr(begin, end - begin);
        if (widthOf(word) > available) {
            // Keep the end's last part (an extension, a line number) and as much of the
            // start as fits, cutting only between UTF-8 characters.
            const auto isStartOfCharacter = [&word](std::size_t at) {
                return at == 0 || at >= word.size() ||
                       (static_cast<unsigned char>(word[at]) & 0xC0) != 0x80;
            };
            std::size_t keepEnd = std::min<std::size_t>(word.size() / 3, 8);
            while (!isStartOfCharacter(word.size() - keepEnd))
                ++keepEnd;
            const std::string tail = word.substr(word.size() - keepEnd);
            std::size_t head = word.size() - keepEnd;
            std::string shortened;
            do {
                while (head > 0 && !isStartOfCharacter(--head)) {
                }
                shortened = word.substr(0, head) + std::string(ellipsis) + tail;
            } while (head > 0 && widthOf(shortened) > available);
            word = std::move(shortened);
        }
        result += word;
        if (end == text.size())
            break;
        result += text[end];
        begin = end + 1;
    }
    return result;
}

SwatchGrid swatchGrid(std::size_t colourCount) {
    if (colourCount == 0)
        return {};
    int columns = 1;
    while (static_cast<std::size_t>(columns) * static_cast<std::size_t>(columns) < colourCount)
        ++columns;
    const int rows = static_cast<int>((colourCount + columns - 1) / columns);
    return {columns, rows};
}

struct PreviewWorker::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> ready; // cleared when the worker's owner goes
    std::function<PreviewContent()> pending;
    std::uint64_t latest = 0;
    std::optional<PreviewContent> result;
};

PreviewWorker::PreviewWorker(std::function<void()> ready) : m_state(std::make_shared<State>()) {
    m_state->ready = std::move(ready);
}

PreviewWorker::~PreviewWorker() {
    const std::lock_guard lock(m_state->mutex);
    m_state->ready = nullptr;
    m_state->pending = nullptr;
    m_state->wake.notify_one();
}

void PreviewWorker::request(std::function<PreviewContent()> job) {
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->pending = std::move(job);
        ++m_state->latest;
        m_state->result.reset();
    }
    m_state->wake.notify_one();
    if (m_started)
        return;
    m_started = true;
    // The thread owns the state with us, and outlives us when a read is stuck.
    std::thread([state = m_state] {
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->wake.wait(lock, [&] { return state->pending || !state->ready; });
            if (!state->ready)
                return;
            const auto job = std::move(state->pending);
            state->pending = nullptr;
            const std::uint64_t number = state->latest;
            lock.unlock();
            PreviewContent content;
            try {
                content = job();
            } catch (const std::exception&) {
                // Nothing to show; the conversion itself will say what is wrong.
            }
            lock.lock();
            if (!state->ready)
                return;
            if (number == state->latest) {
                state->result = std::move(content);
                state->ready();
            }
        }
    }).detach();
}

std::optional<PreviewContent> PreviewWorker::take() {
    const std::lock_guard lock(m_state->mutex);
    return std::exchange(m_state->result, std::nullopt);
}

} // namespace tintmill::ui
