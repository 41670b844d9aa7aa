#include "ui/palette_preview.h"

#include "tintmill/file_error.h"
#include "tintmill/preview.h"
#include "tintmill/text_paths.h"
#include "ui/window_layout.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

namespace tintmill::ui {

namespace {

std::string choiceCaption(FormatTag type) {
    for (const ChoiceDefinition& choice : choiceDefinitions) {
        if (choice.name == formatTagText(type))
            return choice.caption;
    }
    return std::string(formatTagText(type));
}

} // namespace

PreviewContent selectionPreview(const std::string& fileUtf8) {
    if (fileUtf8.empty())
        return {};
    auto preview = previewPalette(pathFromUtf8(fileUtf8));
    if (!preview)
        return {};
    return {std::move(preview->colours), std::move(preview->caption)};
}

PreviewContent sourcePreview(const std::string& sourceUtf8, FormatTag type) {
    ConversionPreview preview = previewConversion(pathFromUtf8(sourceUtf8), type);
    if (preview.colours.empty())
        return {{}, asSentence(preview.failure, {pathFromUtf8(sourceUtf8)})};
    return {std::move(preview.colours), "Read as " + choiceCaption(type) + ": " +
                                            std::to_string(paletteEntryCount) + " colours"};
}

PreviewContent previewFor(const DialogPreview& preview, const std::string& selectedUtf8) {
    if (preview.sourceType)
        return sourcePreview(preview.sourceFile, *preview.sourceType);
    return selectionPreview(selectedUtf8);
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
