// The Qt backend, driven headless through its real window, file dialogs and message boxes,
// with the real conversion core behind it.
#include "support/open_watch.h"
#include "support/palette_files.h"
#include "tintmill/text_paths.h"
#include "ui/frm_tintmill.h"
#include "ui/qt/preview_panel.h"
#include "ui/qt/qt_platform.h"

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QAccessible>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include <sys/stat.h>

using namespace tintmill;
using ui::Choice;

namespace {

// Plays a user: each step waits until its moment has come (a dialog is up, the window is
// shown), then acts. Polling keeps running inside the modal loops the steps open.
class ScriptedUser {
public:
    // One scripted user action: a label reported by stuckAt(), a predicate polled until it holds,
    // and the action run once it does.
    struct Step {
        QString what;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    // Steps run strictly in the order they were added; a step's predicate is not consulted until
    // every earlier step has acted.
    void add(const QString& what, std::function<bool()> ready, std::function<void()> act) {
        m_steps.push_back({what, std::move(ready), std::move(act)});
    }

    // Must be called before the code under test opens its first modal loop. Polling every 10 ms
    // then goes on inside any nested event loop, since QTimer timeouts are delivered by whichever
    // loop is running. The 20-second deadline also starts counting here.
    void start() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_deadline.start();
        m_timer.start();
    }

    // True once every step's action has been queued. The last action may still be running or
    // waiting in its zero-delay timer at that point.
    bool finished() const { return m_next == m_steps.size(); }
    // Empty when finished; otherwise the label of the first step whose predicate has not yet held,
    // which is what failure messages print.
    QString stuckAt() const { return finished() ? QString() : m_steps[m_next].what; }

private:
    // Acts on at most one step per tick, so each predicate sees the effects of the actions before
    // it.
    void poll() {
        if (finished())
            return;
        // The 20000 ms limit counts from start(), not from the last step. A whole script,
        // including waits for the file system model to fill, must therefore fit inside it.
        if (m_deadline.elapsed() > 20000) {
            // Give up: leave every modal loop so the test can report where it stuck.
            m_timer.stop();
            // Only the topmost modal widget is closed. Closing it lets its exec() return, and the
            // exit(99) then ends the next loop out with code 99, not the 0 or 1 the tests expect.
            if (auto* modal = QApplication::activeModalWidget())
                modal->close();
            QCoreApplication::exit(99);
            return;
        }
        // Held by reference into m_steps; the vector is not grown once polling has begun in any of
        // the tests.
        Step& step = m_steps[m_next];
        // A false predicate just waits for the next 10 ms tick; nothing counts how often a step is
        // retried.
        if (!step.ready())
            return;
        // Act from a timer of its own: the action may open a modal loop, and Qt does not fire
        // a timer again while its previous timeout is still running.
        ++m_next;
        // The action is copied into the zero-delay timer. If m_next were advanced after this line
        // instead, the next tick, fired inside the modal loop the action opens, could queue the
        // same action a second time.
        QTimer::singleShot(0, step.act);
    }

    // Filled through add() before start(); m_next indexes the first step not yet acted on.
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    QTimer m_timer;
    QElapsedTimer m_deadline;
};

// Yields null both when no modal widget is active and when the active one is not a T. Every
// predicate below relies on that null to mean "not up yet".
template <typename T> T* modal() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

// The last steps of a dialog's script: a warning the dialog raised is dismissed (and
// `warned` set, when given), then the dialog is cancelled if it is still up.
void addLeavingSteps(ScriptedUser& user, bool* warned = nullptr) {
    // The predicate is always true, so this runs on the next tick. Keys are delivered
    // synchronously, so by then a warning raised by an accepted name is already the active modal
    // widget. With no message box up, the action does nothing.
    user.add(
        "dismiss a warning", [] { return true; },
        [warned] {
            // Rejecting the box ends its nested loop, which leaves the file dialog as the active
            // modal widget for the step after this one.
            if (auto* box = modal<QMessageBox>()) {
                if (warned)
                    *warned = true;
                box->reject();
            }
        });
    // Runs after any warning has gone, so the file dialog is topmost again. If the dialog already
    // accepted a name and closed, modal<QFileDialog>() is null and nothing happens.
    user.add(
        "cancel if still up", [] { return true; },
        [] {
            if (auto* dialog = modal<QFileDialog>())
                dialog->reject();
        });
}

// Matching on the title keeps a source-dialog step from firing on the destination dialog and the
// other way round. The visibility check waits out the moment a dialog is modal but not yet shown.
std::function<bool()> fileDialogTitled(const QString& title) {
    return [title] {
        auto* dialog = modal<QFileDialog>();
        return dialog && dialog->isVisible() && dialog->windowTitle() == title;
    };
}

// Finds the edit by its object name in Qt's own widget dialog, which initTestCase forces. Return
// goes to the edit as a real key press, so the dialog's own accept logic, including its must-exist
// warning, decides the outcome.
void typeFileNameAndAccept(const QString& path) {
    auto* dialog = modal<QFileDialog>();
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    edit->setText(path);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Requiring no active modal widget keeps this from firing while a file dialog or message box is
// still on top. The caption tells the source question apart from the destination question in the
// one shared window.
std::function<bool()> windowShownWithCaption(ui::QtPlatform& platform, const QString& caption) {
    return [&platform, caption] {
        return platform.window()->isVisible() && platform.window()->windowTitle() == caption &&
               !QApplication::activeModalWidget();
    };
}

// Fires on any message box, whatever its text. Each test that waits on it checks or records the
// text itself.
bool messageBoxUp() {
    return modal<QMessageBox>() && modal<QMessageBox>()->isVisible();
}

// Null while no file dialog is up. When one is up, a missing child named "previewPanel" also gives
// null, because a static_cast of a null pointer stays null.
ui::PreviewPanel* previewPanel() {
    auto* dialog = modal<QFileDialog>();
    return dialog ? static_cast<ui::PreviewPanel*>(dialog->findChild<QWidget*>("previewPanel"))
                  : nullptr;
}

// Whether the file dialog's list holds `path` yet (it is filled on a thread of its own).
std::function<bool()> listed(const QString& path) {
    // Also waits for the preview panel, so a step acting on a listed file can count on the panel
    // being in place.
    return [path] {
        auto* dialog = modal<QFileDialog>();
        auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
        return model && model->index(path).isValid() && previewPanel();
    };
}

// The dialog's list of files, as it shows it: a list, or a list with details.
QAbstractItemView* fileList() {
    // Qt's dialog keeps both views and shows one of them at a time, so the hidden list view means
    // the detail view is in use.
    auto* dialog = modal<QFileDialog>();
    auto* list = dialog->findChild<QListView*>("listView");
    return list->isVisible() ? static_cast<QAbstractItemView*>(list)
                             : dialog->findChild<QTreeView*>("treeView");
}

// The row of `path` in the views of the dialog, which show the file system through a proxy.
QModelIndex rowOf(const QString& path) {
    // Indexes from QFileSystemModel belong to the source model. When the dialog has a proxy, they
    // must be mapped before a view's setCurrentIndex or visualRect can use them.
    auto* dialog = modal<QFileDialog>();
    const QModelIndex row = dialog->findChild<QFileSystemModel*>()->index(path);
    return dialog->proxyModel() ? dialog->proxyModel()->mapFromSource(row) : row;
}

// Makes `path` the current item of the list, as a click on it does.
void selectInList(const QString& path) {
    // Always uses the plain list view, so this assumes the dialog shows its list rather than its
    // details. Setting the current index selects the row as a click would, without needing the row
    // to be laid out.
    modal<QFileDialog>()->findChild<QListView*>("listView")->setCurrentIndex(rowOf(path));
}

// Matches on the full caption and the swatch count together. A panel still showing an earlier file
// therefore keeps the predicate false even when the captions happen to share text.
std::function<bool()> panelShows(const QString& caption, std::size_t colourCount) {
    return [caption, colourCount] {
        auto* panel = previewPanel();
        return panel && panel->caption() == caption &&
               panel->swatches()->colours().size() == colourCount;
    };
}

// The colours drawn in the panel's cells `cells`, read back from its pixels.
std::vector<QColor> drawnColours(const std::vector<int>& cells) {
    // grab() renders the swatches widget as drawn, so this checks painted pixels rather than the
    // model's colour list.
    auto* swatches = previewPanel()->swatches();
    const QImage image = swatches->grab().toImage();
    std::vector<QColor> colours;
    for (const int cell : cells)
        colours.push_back(image.pixelColor(swatches->cellRect(std::size_t(cell)).center()));
    return colours;
}

// Builds an opaque RGB colour that compares equal to a sampled pixel of the same channels.
QColor colourOf(const PaletteEntry& entry) {
    return QColor(entry.red, entry.green, entry.blue);
}

// Reads the text through the accessibility interface, the same route assistive technology takes.
QString accessibleText(QObject* object, QAccessible::Text text) {
    return QAccessible::queryAccessibleInterface(object)->text(text);
}

// Both titles must match, character for character, the titles the flow gives its dialogs;
// fileDialogTitled compares them exactly.
const QString sourceTitle = "Choose source palette filename & type";
const QString destinationTitle = "Choose destination palette filename & type";

} // namespace

// Each slot builds its own QtPlatform and, where needed, an frmTintmill. A ScriptedUser plays the
// modal parts, and the outcomes are checked once the modal loops have returned.
class QtPlatformTest : public QObject {
    Q_OBJECT

private slots:
    // Native dialogs are not Qt widgets. Forcing Qt's widget dialogs is what lets findChild reach
    // "fileNameEdit", "listView", "treeView", "buttonBox" and the preview panel.
    void initTestCase() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

    // Choices travel as int so the columns need no metatype registered for Choice.
    void wholeSessionConvertsThroughTheRealWindow_data() {
        QTest::addColumn<int>("sourceChoice");
        QTest::addColumn<int>("destinationChoice");
        QTest::addColumn<QString>("inName");
        QTest::addColumn<QString>("outName");
        QTest::newRow("StarCraft to JASC") << int(Choice::SC) << int(Choice::JASC) << "in.pal"
                                           << "out.pal";
        QTest::newRow("StarCraft to Microsoft") << int(Choice::SC) << int(Choice::MS) << "in.pal"
                                                << "out.pal";
        // Through the dialog's QString, the flow's UTF-8 and the core's paths.
        QTest::newRow("non-ASCII names")
            << int(Choice::SC) << int(Choice::MS) << QString::fromUtf8("Palette-ü-ß.pal")
            << QString::fromUtf8("Farbe-ö.pal");
    }

    // Plays two full cycles through the real window. The first converts a raw input from
    // sourceChoice to destinationChoice. The second reads that output back as destinationChoice
    // and writes it as sourceChoice, so again.pal must end up byte for byte equal to the raw
    // input.
    void wholeSessionConvertsThroughTheRealWindow() {
        QFETCH(int, sourceChoice);
        QFETCH(int, destinationChoice);
        QFETCH(QString, inName);
        QFETCH(QString, outName);
        test::ScratchFolder folder;
        const auto palette = test::samplePalette();
        test::writeFile(folder / inName.toStdString(), test::rawBytes(palette));
        // The paths go through std::string and QString the same way the dialog's text reaches the
        // flow, so the non-ASCII row exercises that conversion.
        const QString in = QString::fromStdString((folder / inName.toStdString()).string());
        const QString out = QString::fromStdString((folder / outName.toStdString()).string());
        const QString again = QString::fromStdString((folder / "again.pal").string());

        ui::QtPlatform platform;
        ui::frmTintmill form(platform);
        // Starts true and is ANDed with every check, so a single type question with a visible
        // choice already checked, or with Option1 unchecked, makes it false for good.
        bool noVisibleChoiceSelected = true;
        const auto checkChoices = [&] {
            // At each question, none of the three visible choices may still be checked from an
            // earlier pick.
            for (const Choice c : {Choice::JASC, Choice::MS, Choice::SC})
                noVisibleChoiceSelected &= !platform.choiceButton(c)->isChecked();
            // Option1 being checked is how the window shows that no type has been chosen yet.
            noVisibleChoiceSelected &= platform.choiceButton(Choice::Option1)->isChecked();
        };
        // Builds the click as a callable so that each step can call click(x)() from within its own
        // action.
        const auto click = [&](int choice) {
            return [&platform, choice] {
                QTest::mouseClick(platform.choiceButton(Choice(choice)), Qt::LeftButton);
            };
        };

        ScriptedUser user;
        user.add("source dialog", fileDialogTitled(sourceTitle),
                 [&] { typeFileNameAndAccept(in); });
        // The type question only counts as up once the source dialog has closed and the window
        // carries this caption.
        user.add("source type", windowShownWithCaption(platform, "Source Palette Type"), [&] {
            checkChoices();
            click(sourceChoice)();
        });
        user.add("destination dialog", fileDialogTitled(destinationTitle),
                 [&] { typeFileNameAndAccept(out); });
        user.add("destination type", windowShownWithCaption(platform, "Destination Palette Type"),
                 [&] {
                     checkChoices();
                     click(destinationChoice)();
                 });
        // A failing QCOMPARE returns only from this lambda. Yes is then never clicked, the script
        // stalls, and the run ends through the deadline with "stuck at" naming the next step.
        user.add("another? Yes", messageBoxUp, [&] {
            QCOMPARE(modal<QMessageBox>()->text(), QString("Convert another file?"));
            QCOMPARE(modal<QMessageBox>()->windowTitle(), QString("Tintmill"));
            // Yes being the default button means Return alone would start another cycle.
            QCOMPARE(static_cast<QAbstractButton*>(modal<QMessageBox>()->defaultButton()),
                     modal<QMessageBox>()->button(QMessageBox::Yes));
            modal<QMessageBox>()->button(QMessageBox::Yes)->click();
        });
        // The second cycle converts the result back, picking the same choice twice in a row.
        user.add("second source dialog", fileDialogTitled(sourceTitle),
                 [&] { typeFileNameAndAccept(out); });
        // This picks destinationChoice, the same button as the last pick. It can only fire a
        // handler if the flow left that button unchecked, which checkChoices confirms just before.
        user.add("second source type", windowShownWithCaption(platform, "Source Palette Type"),
                 [&] {
                     checkChoices();
                     click(destinationChoice)();
                 });
        user.add("second destination dialog", fileDialogTitled(destinationTitle),
                 [&] { typeFileNameAndAccept(again); });
        // No checkChoices here: the flag already covers the three questions before this one.
        user.add("second destination type",
                 windowShownWithCaption(platform, "Destination Palette Type"),
                 [&] { click(sourceChoice)(); });
        user.add("another? No", messageBoxUp,
                 [] { modal<QMessageBox>()->button(QMessageBox::No)->click(); });
        user.start();

        // Runs form.load() inside the platform's loop. Every scripted step acts inside the modal
        // loops opened from there.
        const int status = platform.run([&form] { form.load(); });

        // Checked before the status, so a stalled script reports the step it stuck at rather than
        // only a status mismatch.
        QVERIFY2(user.finished(), qPrintable("stuck at " + user.stuckAt()));
        QCOMPARE(status, 0);
        QVERIFY(noVisibleChoiceSelected);
        QVERIFY(!platform.window()->isVisible());
        QCOMPARE(test::readFile(folder / "again.pal"), test::rawBytes(palette));
        // The data rows only use Choice::JASC and Choice::MS as destinations, so any choice other
        // than JASC expects the riffBytes output.
        const std::string expected = destinationChoice == int(Choice::JASC)
                                         ? test::jascText(palette)
                                         : test::riffBytes(palette);
        QCOMPARE(test::readFile(folder / outName.toStdString()), expected);
        // Sorted because folder.names() is compared as an ordered list. Any extra file, such as a
        // leftover temporary, makes the comparison fail.
        std::vector<std::string> names{"again.pal", outName.toStdString(), inName.toStdString()};
        std::sort(names.begin(), names.end());
        QCOMPARE(folder.names(), names);
    }

    // Rejecting the very first source dialog must end the run cleanly with status 0.
    void cancellingTheFirstDialogEndsWithStatusZero() {
        ui::QtPlatform platform;
        ui::frmTintmill form(platform);
        ScriptedUser user;
        user.add("cancel", fileDialogTitled(sourceTitle), [] { modal<QFileDialog>()->reject(); });
        user.start();
        QCOMPARE(platform.run([&form] { form.load(); }), 0);
        QVERIFY(user.finished());
    }

    // The one-byte file only has to exist for the dialog to take the name. The window is closed at
    // the first type question, before any type is picked.
    void closingTheWindowEndsLikeACancel() {
        test::ScratchFolder folder;
        test::writeFile(folder / "in.pal", "x");
        ui::QtPlatform platform;
        ui::frmTintmill form(platform);
        ScriptedUser user;
        user.add("source", fileDialogTitled(sourceTitle), [&] {
            typeFileNameAndAccept(QString::fromStdString((folder / "in.pal").string()));
        });
        user.add("close", windowShownWithCaption(platform, "Source Palette Type"),
                 [&] { platform.window()->close(); });
        user.start();
        QCOMPARE(platform.run([&form] { form.load(); }), 0);
        QVERIFY(user.finished());
    }

    void failureIsShownAndEndsWithNonZeroStatus_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain name") << "bad.pal";
        QTest::newRow("non-ASCII name") << QString::fromUtf8("Fehler-ü-ß.pal");
    }

    // Writes a JASC text whose entry has a blue value of 300, so the conversion fails after both
    // dialogs and both picks.
    void failureIsShownAndEndsWithNonZeroStatus() {
        QFETCH(QString, name);
        test::ScratchFolder folder;
        // The data row's name is used as the file name, so the non-ASCII row also tests how that
        // name comes back in the failure message.
        test::writeFile(folder / name.toStdString(), test::jascHeader + "1 2 300\r\n");
        ui::QtPlatform platform;
        ui::frmTintmill form(platform);
        ScriptedUser user;
        QString shown;
        QString title;
        user.add("source", fileDialogTitled(sourceTitle), [&] {
            typeFileNameAndAccept(QString::fromStdString((folder / name.toStdString()).string()));
        });
        user.add("JASC", windowShownWithCaption(platform, "Source Palette Type"),
                 [&] { QTest::mouseClick(platform.choiceButton(Choice::JASC), Qt::LeftButton); });
        user.add("destination", fileDialogTitled(destinationTitle), [&] {
            typeFileNameAndAccept(QString::fromStdString((folder / "out.pal").string()));
        });
        user.add("SC", windowShownWithCaption(platform, "Destination Palette Type"),
                 [&] { QTest::mouseClick(platform.choiceButton(Choice::SC), Qt::LeftButton); });
        // The texts are recorded here and compared after run() has returned, so a mismatch is
        // reported once the modal loop has ended.
        user.add("failure", messageBoxUp, [&] {
            shown = modal<QMessageBox>()->text();
            title = modal<QMessageBox>()->windowTitle();
            modal<QMessageBox>()->button(QMessageBox::Ok)->click();
        });
        user.start();
        // The failure must end the run with status 1, not 0 or the deadline's 99.
        QCOMPARE(platform.run([&form] { form.load(); }), 1);
        QVERIFY2(user.finished(), qPrintable("stuck at " + user.stuckAt()));
        // The message names the file by the path the dialog gave.
        QCOMPARE(shown, QString::fromStdString(utf8(folder / name.toStdString())) +
                            ", line 4: blue value \"300\" is out of range 0-255");
        QCOMPARE(title, QString("Tintmill"));
        // Only the input remains in the folder: the failed conversion left no out.pal behind.
        QCOMPARE(folder.names(), std::vector<std::string>{name.toStdString()});
    }

    // Each row gives the kind, the raw flags passed through in the settings, the name typed
    // relative to the scratch folder, and the name the dialog should return.
    void fileDialogsFollowTheirSettings_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // empty: the dialog refuses the name
        QTest::newRow("open, must exist, missing file")
            << int(ui::FileDialogKind::open) << 4096u << "missing"
            << "";
        QTest::newRow("open, must exist, existing file")
            << int(ui::FileDialogKind::open) << 4096u << "there.pal"
            << "there.pal";
        QTest::newRow("open, any name") << int(ui::FileDialogKind::open) << 4u << "missing"
                                        << "missing";
        QTest::newRow("save keeps a name without extension")
            << int(ui::FileDialogKind::save) << 4u << "plain"
            << "plain";
        QTest::newRow("save over an existing file asks nothing")
            << int(ui::FileDialogKind::save) << 4u << "there.pal"
            << "there.pal";
    }

    // Drives showFileDialog directly, without the flow, to check how the kind and the flags decide
    // whether a typed name is taken or refused.
    void fileDialogsFollowTheirSettings() {
        QFETCH(int, kind);
        QFETCH(unsigned, flags);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        test::ScratchFolder folder;
        test::writeFile(folder / "there.pal", "x");
        const QString dir = QString::fromStdString(folder.path().string());

        ui::QtPlatform platform;
        ui::FileDialogSettings settings{
            "Title", "Palette files (*.pal)|*.pal|All files (*.*)|*.*", 0, flags, false, ""};
        ScriptedUser user;
        QStringList filtersShown;
        user.add("type", fileDialogTitled("Title"), [&] {
            auto* dialog = modal<QFileDialog>();
            filtersShown = dialog->nameFilters();
            // The name is typed as an absolute path inside the scratch folder, so the dialog's
            // starting folder does not matter.
            typeFileNameAndAccept(dir + "/" + typed);
        });
        // A refused name brings up Qt's warning and leaves the dialog up; cancel both then.
        bool warned = false;
        addLeavingSteps(user, &warned);
        user.start();
        // Returns once the dialog closes, either by taking a name or by the cancel step in
        // addLeavingSteps.
        const auto chosen = platform.showFileDialog(ui::FileDialogKind(kind), settings, {});
        // The leaving steps may still be queued after showFileDialog has returned. QTRY_VERIFY
        // keeps the event loop turning until they have run.
        QTRY_VERIFY(user.finished());
        QCOMPARE(filtersShown.size(), 2);
        // A warning must appear exactly when the row expects the name to be refused.
        QCOMPARE(warned, expected.isEmpty());
        if (expected.isEmpty())
            QVERIFY(!chosen);
        else
            QCOMPARE(QString::fromStdString(chosen.value_or("cancelled")), dir + "/" + expected);
    }

    // Each description and pattern pair becomes "description (patterns)". Pattern lists split on
    // ';' are joined with spaces, and "*.*" becomes "*". For example, "Two|*.a;*.b" gives "Two
    // (*.a *.b)". The description is kept whole even when it already ends in parentheses.
    void filterTextBecomesQtNameFilters() {
        QCOMPARE(ui::qtNameFilters("Palette files (*.pal)|*.pal|All files (*.*)|*.*"),
                 QStringList({"Palette files (*.pal) (*.pal)", "All files (*.*) (*)"}));
        QCOMPARE(ui::qtNameFilters("Two|*.a;*.b"), QStringList({"Two (*.a *.b)"}));
        QCOMPARE(ui::qtNameFilters(""), QStringList());
    }

    // Checks the flags on the window as it is built, before showWindow.
    void windowHasOnlyATitleBar() {
        ui::QtPlatform platform;
        const Qt::WindowFlags flags = platform.window()->windowFlags();
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::Tool)); // keeps it out of the task bar
        // None of these buttons or menus may be on, so the title bar offers no way to close or
        // resize the window.
        for (const auto hint : {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
            QVERIFY(!flags.testFlag(hint));
        QCOMPARE(platform.window()->windowTitle(), QString("Palette Type"));
        QVERIFY(!platform.window()->windowIcon().isNull());
        // The window stays hidden until the flow first asks a question.
        QVERIFY(!platform.window()->isVisible());
    }

    void captionsAreNeverCut_data() {
        QTest::addColumn<double>("fontScale");
        QTest::newRow("default font") << 1.0;
        QTest::newRow("200%") << 2.0;
    }

    // Enlarges the window's font, then checks that each visible choice still has room for its
    // whole caption.
    void captionsAreNeverCut() {
        QFETCH(double, fontScale);
        ui::QtPlatform platform;
        QWidget* window = platform.window();
        QFont font = window->font();
        font.setPointSizeF(font.pointSizeF() * fontScale);
        window->setFont(font);

        const QRect client = window->rect();
        int previousCaptionBottom = 0;
        for (const Choice c : {Choice::JASC, Choice::MS, Choice::SC}) {
            QRadioButton* button = platform.choiceButton(c);
            // A size hint larger than the button would mean its caption is cut.
            QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->text()));
            QVERIFY2(button->sizeHint().height() <= button->height(), qPrintable(button->text()));
            QVERIFY2(client.contains(button->geometry()), qPrintable(button->text()));
            // The caption above ends before this one begins.
            QVERIFY(button->y() >= previousCaptionBottom);
            // The next caption's top must be at or below this one's y plus its hinted height, so
            // two captions never overlap.
            previousCaptionBottom = button->y() + button->sizeHint().height();
        }
        // Option1 shows no more than a corner.
        const QRect hidden = platform.choiceButton(Choice::Option1)->geometry();
        const QRect visible = hidden.intersected(client);
        // Less than a twentieth of Option1's area may lie inside the window. For a 100 by 20
        // button (2000 px²), up to 99 px² may show: 10 by 9 = 90 gives 1800 < 2000 and passes.
        QVERIFY(visible.width() * visible.height() * 20 < hidden.width() * hidden.height());
        // Option1 shares its text with Choice::JASC's button, which is why only its placement
        // keeps it out of sight.
        QCOMPARE(platform.choiceButton(Choice::Option1)->text(), QString("JASC (Paintshop Pro)"));
    }

    // Only the user's selections run a handler: the flow's own selectChoice and clearChoice,
    // above all its selection of the hidden choice, never do.
    void onlyTheUsersSelectionsRunHandlers() {
        // Uses no form: it registers a counter for each choice and drives the platform directly.
        ui::QtPlatform platform;
        // Indexed by the underlying value of each Choice, so each expected array below is read in
        // that order.
        std::array<int, 4> runs{};
        for (const Choice c : {Choice::JASC, Choice::MS, Choice::SC, Choice::Option1})
            platform.onChoiceSelected(c, [&runs, c] { ++runs[std::size_t(c)]; });
        // A selection made by the program runs no handler, so every counter stays at zero.
        platform.selectChoice(Choice::Option1);
        QTest::mouseClick(platform.choiceButton(Choice::MS), Qt::LeftButton);
        QCOMPARE(runs, (std::array<int, 4>{0, 1, 0, 0}));
        platform.selectChoice(Choice::Option1); // as the flow does after every pick
        platform.selectChoice(Choice::JASC);
        platform.clearChoice(Choice::JASC);
        QCOMPARE(runs, (std::array<int, 4>{0, 1, 0, 0}));
        QVERIFY(!platform.choiceButton(Choice::MS)->isChecked());
        // Clicking again after the program's selections still reaches the user's handler: only
        // SC's counter rises.
        QTest::mouseClick(platform.choiceButton(Choice::SC), Qt::LeftButton);
        QCOMPARE(runs, (std::array<int, 4>{0, 1, 1, 0}));
    }

    // Each kind of file, selected in the source dialog after a good one: the panel shows
    // what the file is and draws its colours; a FIFO or a folder is never opened.
    void sourcePanelShowsTheFileUnderSelection_data() {
        // The 16-entry text reuses the first 16 sample colours and uses plain LF line ends, so it
        // differs from the accepted form in both colour count and line ends.
        const auto palette = test::samplePalette();
        std::string sixteen = "JASC-PAL\n0100\n16\n";
        for (int i = 0; i < 16; ++i)
            sixteen += std::to_string(palette[i].red) + ' ' + std::to_string(palette[i].green) +
                       ' ' + std::to_string(palette[i].blue) + '\n';
        QTest::addColumn<QString>("kind"); // "file", "fifo" or "folder"
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("colourCount");
        // One row per kind of target: how to create it, its bytes (for regular files only), the
        // caption expected, and how many swatches should be drawn.
        const auto row = [](const char* name, const char* kind, const std::string& bytes,
                            const char* caption, int colourCount) {
            QTest::newRow(name) << QString(kind) << QByteArray::fromStdString(bytes)
                                << QString(caption) << colourCount;
        };
        row("JASC-PAL", "file", test::jascText(palette),
            "JASC-PAL, 256 colours. Choose JASC (Paintshop Pro) to convert it.", 256);
        row("JASC-PAL of 16", "file", sixteen,
            "JASC-PAL, 16 colours. This program converts 256-colour JASC (Paintshop Pro) files "
            "with CR LF line ends; tintmill-convert converts this one.",
            16);
        row("RIFF", "file", test::riffBytes(palette),
            "RIFF palette, 256 colours. Choose Microsoft to convert it.", 256);
        row("raw", "file", test::rawBytes(palette),
            "768 bytes of RGB. Choose StarCraft to convert it.", 256);
        row("GIMP palette", "file", test::gplText(std::span(palette).first(32), "Sample"),
            "GIMP palette, 32 colours. This program converts 256-colour JASC (Paintshop Pro), "
            "Microsoft and StarCraft palettes; tintmill-convert converts this one.",
            32);
        row("a text", "file", "hello", "Not a palette: no palette format fits its 5 bytes", 0);
        // The panel beside the list names the file by its name alone.
        row("bad JASC-PAL", "file", test::jascHeader + "1 2 300\r\n",
            "Not a palette: target.pal, line 4: blue value \"300\" is out of range 0-255", 0);
        row("FIFO", "fifo", "", "Not a palette: not a regular file", 0);
        // The folder row expects an empty caption and no swatches. After good.pal was shown, that
        // means the panel was cleared rather than left as it was.
        row("folder", "folder", "", "", 0);
    }

    // good.pal is selected first so the panel shows a known raw palette. Selecting the target then
    // has to change both caption and swatches, which proves that the panel followed the new
    // selection.
    void sourcePanelShowsTheFileUnderSelection() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, caption);
        QFETCH(int, colourCount);
        test::ScratchFolder folder;
        const auto palette = test::samplePalette();
        test::writeFile(folder / "good.pal", test::rawBytes(palette));
        const auto target = folder / "target.pal";
        if (kind == "file")
            test::writeFile(target, bytes.toStdString());
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(target.c_str(), 0600), 0);
        else
            std::filesystem::create_directory(target);
        const QString good = QString::fromStdString((folder / "good.pal").string());
        const QString path = QString::fromStdString(target.string());
        // Engaged only for the FIFO and folder rows, just before the target is selected. It then
        // records whether the target is opened at any point from there on.
        std::optional<test::OpenWatch> watch;

        ui::QtPlatform platform;
        // The starting path names a file that does not exist inside the scratch folder; the wait
        // on good.pal confirms the dialog lists that folder.
        ui::FileDialogSettings settings{sourceTitle.toStdString(),
                                        "Palette files (*.pal)|*.pal|All files (*.*)|*.*",
                                        0,
                                        ui::flagFileMustExist,
                                        false,
                                        (folder / "none").string()};
        ScriptedUser user;
        std::vector<QColor> goodDrawn;
        std::vector<QColor> drawn;
        QString name;
        QString description;
        user.add("list filled", listed(good), [&] { selectInList(good); });
        // Qt's dialog lists no FIFO; one whose name is typed reaches the panel all the same.
        const auto targetListed = kind == "fifo" ? [] { return true; } : listed(path);
        const auto goodShown = panelShows("768 bytes of RGB. Choose StarCraft to convert it.", 256);
        // Also waits for the target to be listed, so the later selectInList finds a valid row.
        user.add(
            "good file shown", [&] { return goodShown() && targetListed(); },
            [&] {
                // Sampled before the target is selected, while the panel still shows good.pal.
                goodDrawn = drawnColours({0, 17, 255});
                if (kind != "file")
                    watch.emplace(target);
                if (kind == "fifo")
                    previewPanel()->selectionChanged(path);
                else
                    selectInList(path);
            });
        user.add("target shown", panelShows(caption, std::size_t(colourCount)), [&] {
            // The cells sampled are the first, the middle and the last: 0, 128 and 255 for 256
            // colours, 0, 8 and 15 for 16, and 0, 16 and 31 for 32.
            if (colourCount > 0)
                drawn = drawnColours({0, colourCount / 2, colourCount - 1});
            name = accessibleText(previewPanel(), QAccessible::Name);
            description = accessibleText(previewPanel(), QAccessible::Description);
            // Rejecting the dialog lets showFileDialog return; everything needed was recorded
            // above.
            modal<QFileDialog>()->reject();
        });
        user.start();
        platform.showFileDialog(ui::FileDialogKind::open, settings, {});
        QTRY_VERIFY2(user.finished(), qPrintable("stuck at " + user.stuckAt()));

        // good.pal's swatches must match sample palette entries 0, 17 and 255.
        QCOMPARE(goodDrawn, (std::vector<QColor>{colourOf(palette[0]), colourOf(palette[17]),
                                                 colourOf(palette[255])}));
        // The 16- and 32-colour texts were built from the first entries of the sample palette, so
        // the same indexes apply.
        if (colourCount > 0) {
            QCOMPARE(drawn,
                     (std::vector<QColor>{colourOf(palette[0]), colourOf(palette[colourCount / 2]),
                                          colourOf(palette[colourCount - 1])}));
        }
        QCOMPARE(name, QString("Palette preview"));
        // The panel's accessible description carries the same sentence as its visible caption.
        QCOMPARE(description, caption);
        // Regular files are never watched, so only the FIFO and folder rows check this.
        if (watch)
            QVERIFY2(!watch->opened(), "the preview opened what is no regular file");
    }

    // Whatever makes a file the one Open takes (a selection in the list, a name typed or
    // completed in "File name"), the panel shows that file, and Open then takes it. Steps:
    // "select first.pal" clicks it in the list and waits until the panel shows it; "type <text>"
    // types into "File name" over what it holds; "complete" clicks the first completion
    // offered; "backtab" moves the focus back from "File name" into the list. Return then
    // goes to whatever has the focus.
    void sourcePanelShowsTheFileOpenTakes_data() {
        // Each step is a verb and its argument joined by a space. The steps expand into
        // ScriptedUser steps in the test below.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("colourCount");
        // "<elsewhere>" is replaced by the second scratch folder; relative names are resolved
        // against the first.
        QTest::addColumn<QString>("opened"); // a name in the folder; empty: nothing opened
        const QString rainbow = "JASC-PAL, 256 colours. Choose JASC (Paintshop Pro) to convert it.";
        QTest::newRow("typed, then Shift+Tab into the list")
            << QStringList{"type rainbow.pal", "backtab"} << rainbow << 256 << "rainbow.pal";
        QTest::newRow("typed over a selection")
            << QStringList{"select first.pal", "type rainbow.pal"} << rainbow << 256
            << "rainbow.pal";
        QTest::newRow("typed over a selection, then Shift+Tab")
            << QStringList{"select first.pal", "type rainbow.pal", "backtab"} << rainbow << 256
            << "rainbow.pal";
        QTest::newRow("completed") << QStringList{"select first.pal", "type rai", "complete"}
                                   << rainbow << 256 << "rainbow.pal";
        QTest::newRow("full path into another folder")
            << QStringList{"select first.pal", "type <elsewhere>/riff.pal"}
            << "RIFF palette, 256 colours. Choose Microsoft to convert it." << 256
            << "<elsewhere>/riff.pal";
        QTest::newRow("a name no file has")
            << QStringList{"select first.pal", "type rainbowx.pal"} << "No such file" << 0 << "";
        QTest::newRow("a folder's name")
            << QStringList{"select first.pal", "type <elsewhere>"} << "" << 0 << "";
    }

    // Runs the scripted steps, waits until the panel shows the expected caption, presses Return
    // wherever the focus is, then compares the file Open took with `opened`.
    void sourcePanelShowsTheFileOpenTakes() {
        QFETCH(QStringList, steps);
        QFETCH(QString, caption);
        QFETCH(int, colourCount);
        QFETCH(QString, opened);
        test::ScratchFolder folder;
        test::ScratchFolder other;
        const auto palette = test::samplePalette();
        // first.pal is the list's first row; the list holds no folder that Return could enter.
        test::writeFile(folder / "first.pal", test::rawBytes(palette));
        test::writeFile(folder / "rainbow.pal", test::jascText(palette));
        test::writeFile(other / "riff.pal", test::riffBytes(palette));
        const QString dir = QString::fromStdString(folder.path().string());
        const QString elsewhere = QString::fromStdString(other.path().string());
        // Only first.pal is ever selected by a "select" step; value() gives an empty caption for
        // any other name.
        const QMap<QString, QString> selectable{
            {"first.pal", "768 bytes of RGB. Choose StarCraft to convert it."}};
        // Takes its name by value, since it replaces the placeholder in place.
        const auto inFolder = [&](QString name) {
            name.replace("<elsewhere>", elsewhere);
            return QFileInfo(name).isAbsolute() ? name : dir + "/" + name;
        };

        ui::QtPlatform platform;
        ui::FileDialogSettings settings{sourceTitle.toStdString(),
                                        "Palette files (*.pal)|*.pal|All files (*.*)|*.*",
                                        0,
                                        ui::flagFileMustExist,
                                        false,
                                        (folder / "none").string()};
        const auto nameEdit = [] {
            return modal<QFileDialog>()->findChild<QLineEdit*>("fileNameEdit");
        };
        ScriptedUser user;
        QStringList failures;
        const auto check = [&failures](bool holds, const QString& what) {
            if (!holds)
                failures << what;
        };
        // The wait for rainbow.pal shows the list has been filled before any step acts.
        user.add("list filled", listed(inFolder("rainbow.pal")), [] {});
        for (const QString& step : steps) {
            // For "type <elsewhere>/riff.pal", the verb is "type" and the argument is everything
            // after the first space.
            const QString verb = step.section(' ', 0, 0);
            const QString argument = step.section(' ', 1);
            if (verb == "select") {
                // `argument` is copied into the action because it is a local of this loop pass,
                // which is gone by the time the action runs.
                user.add(step, listed(inFolder(argument)), [&, argument] {
                    QAbstractItemView* view = fileList();
                    const QModelIndex row = rowOf(inFolder(argument));
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                      view->visualRect(row).center());
                    check(view->hasFocus(), "the list has the focus after a click");
                });
                // The panel must show first.pal before the next step types over it.
                user.add(step + ": shown", panelShows(selectable.value(argument), 256), [] {});
            } else if (verb == "type") {
                user.add(
                    step, [] { return true; },
                    [&, argument] {
                        QLineEdit* edit = nameEdit();
                        // "File name" is focused and its text selected so the typed text replaces
                        // whatever a selection put there.
                        edit->setFocus(Qt::ShortcutFocusReason);
                        check(edit->hasFocus(), "\"File name\" has the focus to type into");
                        edit->selectAll();
                        QString text = argument;
                        // keyClicks types one character at a time, which is what lets the
                        // completer offer matches.
                        QTest::keyClicks(edit, text.replace("<elsewhere>", elsewhere));
                    });
            } else if (verb == "complete") {
                // Ready once the completer's popup is showing for what has been typed.
                const auto offered = [&nameEdit] {
                    const QCompleter* completer = nameEdit()->completer();
                    return completer && completer->popup()->isVisible();
                };
                user.add(step, offered, [&] {
                    // Clicked: Return in the list of completions would also open the file.
                    QAbstractItemView* popup = nameEdit()->completer()->popup();
                    // Row 0 of the popup's own model is the first completion offered.
                    const QModelIndex first = popup->model()->index(0, 0);
                    check(first.data().toString().startsWith("rainbow.pal"),
                          "the completion offered is rainbow.pal, not " + first.data().toString());
                    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {},
                                      popup->visualRect(first).center());
                });
            } else if (verb == "backtab") {
                user.add(
                    step, [] { return true; },
                    [&] {
                        // Shift+Tab is sent to "File name", and the focus must end in whichever
                        // file view is shown.
                        QTest::keyClick(nameEdit(), Qt::Key_Backtab, Qt::ShiftModifier);
                        check(QApplication::focusWidget() == fileList(),
                              "Shift+Tab moves the focus into the list");
                    });
            } else {
                QFAIL(qPrintable("unknown step " + step));
            }
        }
        // Return goes to the focused widget only once the panel shows the expected caption, so
        // Open acts on the file the panel shows.
        user.add("the file shown", panelShows(caption, std::size_t(colourCount)),
                 [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
        // A name that is refused brings up Qt's warning; a folder's is entered. Either way
        // the dialog stays up: cancel it.
        addLeavingSteps(user);
        user.start();
        const auto chosen = platform.showFileDialog(ui::FileDialogKind::open, settings, {});
        QTRY_VERIFY2(user.finished(), qPrintable("stuck at " + user.stuckAt()));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("; ")));
        // An empty `opened` demands that the dialog returned nothing; the message prints what it
        // returned instead.
        if (opened.isEmpty())
            QVERIFY2(!chosen, chosen ? chosen->c_str() : "");
        else
            QCOMPARE(QString::fromStdString(chosen.value_or("nothing")), inFolder(opened));
    }

    // The destination dialog shows the source as the chosen type reads it, through the
    // conversion's own reader: a wrong type shows, and a bad source gives the sentence the
    // conversion would.
    void destinationPanelShowsTheSourceAsItWillBeRead_data() {
        // Each row gives the source bytes, the type it is read as, and the expected caption,
        // warning and colours.
        const auto palette = test::samplePalette();
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("warning"); // shown first, with a warning sign
        QTest::addColumn<QColor>("first");    // the colour of cell 0
        QTest::addColumn<QColor>("last");     // and of cell 255
        // Colours with no value (QColor()) mean "not checked": neither cell is checked when first
        // has none, and only cell 0 when only last has none.
        const auto row = [](const char* name, const std::string& bytes, FormatTag type,
                            const char* caption, const char* warning, QColor first, QColor last) {
            QTest::newRow(name) << QByteArray::fromStdString(bytes) << int(type) << QString(caption)
                                << QString(warning) << first << last;
        };
        row("raw as StarCraft", test::rawBytes(palette), FormatTag::SC,
            "Read as StarCraft: 256 colours", "", colourOf(palette[0]), colourOf(palette[255]));
        row("JASC-PAL as JASC", test::jascText(palette), FormatTag::JASC,
            "Read as JASC (Paintshop Pro): 256 colours", "", colourOf(palette[0]),
            colourOf(palette[255]));
        // The mistake the panel is there for: the text's own bytes become colours, and the
        // warning above them names the format the content shows.
        const std::string jasc = test::jascText(palette);
        // Reads three consecutive bytes of the text as one colour. The SC rows expect cell 255 at
        // offset 3 × 255 = 765; the MS row expects cell 0 at offset 24 and cell 255 at 24 + 4 ×
        // 255 = 1044.
        const auto bytesAt = [&jasc](std::size_t offset) {
            return QColor(uchar(jasc[offset]), uchar(jasc[offset + 1]), uchar(jasc[offset + 2]));
        };
        row("JASC-PAL as StarCraft", jasc, FormatTag::SC, "Read as StarCraft: 256 colours",
            "This file looks like a JASC (Paintshop Pro) palette, not StarCraft: the colours "
            "shown are what StarCraft would make of it",
            bytesAt(0), bytesAt(3 * 255));
        row("JASC-PAL as Microsoft", jasc, FormatTag::MS, "Read as Microsoft: 256 colours",
            "This file looks like a JASC (Paintshop Pro) palette, not Microsoft: the colours "
            "shown are what Microsoft would make of it",
            bytesAt(24), bytesAt(24 + 4 * 255));
        const std::string gimp = test::gplText(palette, "All");
        row("GIMP palette as StarCraft", gimp, FormatTag::SC, "Read as StarCraft: 256 colours",
            "This file looks like a GIMP palette, not StarCraft: the colours shown are what "
            "StarCraft would make of it",
            QColor(uchar(gimp[0]), uchar(gimp[1]), uchar(gimp[2])), QColor());
        row("RIFF as Microsoft", test::riffBytes(palette), FormatTag::MS,
            "Read as Microsoft: 256 colours", "", colourOf(palette[0]), colourOf(palette[255]));
        row("bad JASC-PAL", test::jascHeader + "1 2 300\r\n", FormatTag::JASC,
            "in.pal, line 4: blue value \"300\" is out of range 0-255", "", QColor(), QColor());
        row("raw as Microsoft", test::rawBytes(palette), FormatTag::MS,
            "in.pal is 768 bytes; a 256-colour RIFF palette needs at least 1047",
            "This file looks like a StarCraft palette, not Microsoft: reading it as Microsoft "
            "fails",
            QColor(), QColor());
    }

    // Opens the save dialog with the source path and the type already chosen. It then records what
    // the panel shows, caption, warning, icon and swatches, and compares after the dialog closes.
    void destinationPanelShowsTheSourceAsItWillBeRead() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, type);
        QFETCH(QString, caption);
        QFETCH(QString, warning);
        QFETCH(QColor, first);
        QFETCH(QColor, last);
        test::ScratchFolder folder;
        test::writeFile(folder / "in.pal", bytes.toStdString());
        // Rows expecting no colours must show an empty swatch area, so panelShows waits for zero
        // swatches.
        const std::size_t colourCount = first.isValid() ? 256 : 0;
        // A failure names the source by the path the dialog was given.
        caption.replace("in.pal", QString::fromStdString(utf8(folder / "in.pal")));

        ui::QtPlatform platform;
        ui::FileDialogSettings settings{destinationTitle.toStdString(),
                                        "Palette files (*.pal)|*.pal|All files (*.*)|*.*",
                                        0,
                                        ui::flagHideReadOnly,
                                        false,
                                        ""};
        ScriptedUser user;
        std::vector<QColor> drawn;
        QString shownWarning;
        bool warningFirst = false;
        bool iconShown = false;
        user.add("source shown", panelShows(caption, colourCount), [&] {
            if (colourCount)
                drawn = drawnColours({0, 255});
            auto* panel = previewPanel();
            shownWarning = panel->warning();
            QWidget* warningRow = panel->findChild<QWidget*>("previewWarning");
            // The warning row must be visible and end above the swatches' top edge to count as
            // shown first.
            warningFirst = warningRow->isVisible() &&
                           warningRow->geometry().bottom() < panel->swatches()->geometry().top();
            const QPixmap icon = panel->warningIcon()->pixmap();
            // Drawn for the screen's scale: as many device pixels as that scale asks.
            iconShown = !icon.isNull() && icon.devicePixelRatio() == panel->devicePixelRatio() &&
                        icon.width() >= panel->warningIcon()->fontMetrics().height() *
                                            panel->devicePixelRatio();
            modal<QFileDialog>()->reject();
        });
        user.start();
        platform.showFileDialog(ui::FileDialogKind::save, settings,
                                {(folder / "in.pal").string(), FormatTag(type)});
        QTRY_VERIFY2(user.finished(), qPrintable("stuck at " + user.stuckAt()));
        QCOMPARE(shownWarning, warning);
        // A row with no warning must not show the warning row above the swatches.
        QCOMPARE(warningFirst, !warning.isEmpty());
        if (!warning.isEmpty())
            QVERIFY(iconShown);
        if (colourCount) {
            QCOMPARE(drawn[0], first);
            // Only cell 0 is compared when the row gives no colour for cell 255.
            if (last.isValid())
                QCOMPARE(drawn[1], last);
        }
    }

    // A name longer than the panel is wide is shortened in its middle, its extension kept,
    // with the whole caption as the tool tip; the file list shortens names the same way and
    // gives each whole as its tool tip, and its detail columns are as wide as their text.
    void longNamesAreShortenedInTheirMiddle() {
        // The name is long enough that it cannot fit the panel's width. Its invalid JASC content
        // makes the caption the error sentence with the name inside it.
        test::ScratchFolder folder;
        const std::string name = "a-palette-with-a-name-far-longer-than-the-panel-beside-the-"
                                 "list-is-wide-" +
                                 std::string(40, 'x') + ".pal";
        test::writeFile(folder / name, test::jascHeader + "1 2 300\r\n");
        const QString path = QString::fromStdString((folder / name).string());

        ui::QtPlatform platform;
        ui::FileDialogSettings settings{sourceTitle.toStdString(),
                                        "Palette files (*.pal)|*.pal|All files (*.*)|*.*",
                                        0,
                                        ui::flagFileMustExist,
                                        false,
                                        (folder / "none").string()};
        // The panel's full caption; shownCaption() is then compared against it after shortening.
        const QString whole = QString::fromStdString("Not a palette: " + name +
                                                     ", line 4: blue value \"300\" is out of "
                                                     "range 0-255");
        ScriptedUser user;
        QString shown;
        QString tip;
        bool fits = false;
        QString listTip;
        QStringList clipped;
        user.add("list filled", listed(path), [&] { selectInList(path); });
        user.add(
            "shown", [&] { return previewPanel() && previewPanel()->caption() == whole; },
            [&] {
                auto* panel = previewPanel();
                shown = panel->shownCaption();
                // Takes the last QLabel under the panel as the caption label, so this relies on
                // the order of the panel's child labels.
                auto* label = panel->findChildren<QLabel*>().constLast();
                tip = label->toolTip();
                fits = true;
                // Every word of the shown text, split at spaces and line breaks, must fit the
                // label's width, so none of them is cut at the edge.
                for (const QString& word : shown.split(QRegularExpression("[ \n]")))
                    fits &= label->fontMetrics().horizontalAdvance(word) <= label->width();
                auto* dialog = modal<QFileDialog>();
                // Row 0 of the list is the only file in the scratch folder, the long-named one.
                listTip = dialog->findChild<QListView*>("listView")
                              ->model()
                              ->index(0, 0, fileList()->rootIndex())
                              .data(Qt::ToolTipRole)
                              .toString();
                // The detail view's columns, each as wide as the widest text it shows.
                auto* tree = dialog->findChild<QTreeView*>("treeView");
                const QModelIndex row = tree->model()->index(0, 0, tree->rootIndex());
                // Column 0 is the name, which is shortened on purpose; only columns 1 onwards must
                // show their text whole.
                for (int column = 1; column < tree->header()->count(); ++column) {
                    const QString text = row.siblingAtColumn(column).data().toString();
                    if (tree->fontMetrics().horizontalAdvance(text) > tree->columnWidth(column))
                        clipped << text;
                }
                dialog->reject();
            });
        user.start();
        platform.showFileDialog(ui::FileDialogKind::open, settings, {});
        QTRY_VERIFY2(user.finished(), qPrintable("stuck at " + user.stuckAt()));
        // "..." shows the middle was cut; "xxx.pal," shows the end of the name and its extension
        // were kept; the start of the caption stays as well.
        QVERIFY2(shown.contains("...") && shown.contains("xxx.pal,") &&
                     shown.startsWith("Not a palette: a-palette-with"),
                 qPrintable(shown));
        QVERIFY2(fits, qPrintable(shown));
        QCOMPARE(tip, whole);
        QCOMPARE(listTip, QString::fromStdString(name));
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(", ")));
    }

    // Option1 keeps its caption, but assistive technology hears it as what it is.
    void hiddenChoiceIsAnnouncedAsNoTypeChosen() {
        // Option1 carries Choice::JASC's caption as text but a different accessible name.
        ui::QtPlatform platform;
        QRadioButton* hidden = platform.choiceButton(Choice::Option1);
        QCOMPARE(hidden->text(), QString("JASC (Paintshop Pro)"));
        QCOMPARE(accessibleText(hidden, QAccessible::Name), QString("No type chosen"));
        QCOMPARE(accessibleText(platform.choiceButton(Choice::JASC), QAccessible::Name),
                 QString("JASC (Paintshop Pro)"));
    }

    // Once shown (centred), the window stays where it is between the questions; a longer
    // caption widens it about its middle.
    void windowKeepsItsPlace() {
        // The window is shown by itself here, with no form, so only the platform's own placement
        // is tested.
        ui::QtPlatform platform;
        platform.setCaption("Source Palette Type");
        platform.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(platform.window()));
        const QRect first = platform.window()->geometry();
        const QPoint offCentre =
            first.center() - platform.window()->screen()->availableGeometry().center();
        // Centred within 4 pixels in Manhattan distance of the screen's available area.
        QVERIFY(offCentre.manhattanLength() <= 4);
        platform.hideWindow();
        platform.setCaption("Destination Palette Type, a good deal longer than before");
        platform.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(platform.window()));
        const QRect second = platform.window()->geometry();
        // A longer caption widens the window, but its top stays the same and its centre moves by
        // at most 1 pixel. For example, 300 px wide at centre x 960 becomes 400 px wide starting
        // near x 760.
        QVERIFY(second.width() > first.width());
        QCOMPARE(second.top(), first.top());
        QVERIFY(qAbs(second.center().x() - first.center().x()) <= 1);
        platform.hideWindow();
    }

    // With everything three times as large, both dialogs still fit the screen, Cancel and all.
    void dialogsFitTheScreen_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("open") << int(ui::FileDialogKind::open);
        QTest::newRow("save") << int(ui::FileDialogKind::save);
    }

    // Triples the application font before the dialog is built, then checks that the whole frame
    // and the Cancel button lie on the available screen area.
    void dialogsFitTheScreen() {
        QFETCH(int, kind);
        const QFont normal = QApplication::font();
        QFont large = normal;
        large.setPointSizeF(normal.pointSizeF() * 3);
        QApplication::setFont(large);
        test::ScratchFolder folder;
        test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));

        ui::QtPlatform platform;
        ui::FileDialogSettings settings{"Title", "Palette files (*.pal)|*.pal", 0, 0, false, ""};
        ScriptedUser user;
        QRect available;
        QRect dialogPlace;
        QRect cancelPlace;
        user.add("dialog up", fileDialogTitled("Title"), [&] {
            auto* dialog = modal<QFileDialog>();
            available = dialog->screen()->availableGeometry();
            dialogPlace = dialog->frameGeometry();
            auto* cancel =
                dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel);
            // mapToGlobal gives Cancel's position on screen, so it can be compared with the
            // screen's available geometry.
            cancelPlace = QRect(cancel->mapToGlobal(QPoint()), cancel->size());
            dialog->reject();
        });
        user.start();
        // A source is given, so the dialog is built with its preview panel as well, in both the
        // open and save kinds.
        platform.showFileDialog(ui::FileDialogKind(kind), settings,
                                {(folder / "in.pal").string(), FormatTag::SC});
        // The font is restored before any check can fail and end the test, so the tests after this
        // one run with the normal font.
        QApplication::setFont(normal);
        QTRY_VERIFY2(user.finished(), qPrintable("stuck at " + user.stuckAt()));
        QVERIFY2(available.contains(dialogPlace), qPrintable(QString("%1,%2 %3x%4")
                                                                 .arg(dialogPlace.x())
                                                                 .arg(dialogPlace.y())
                                                                 .arg(dialogPlace.width())
                                                                 .arg(dialogPlace.height())));
        QVERIFY(available.contains(cancelPlace));
    }

    // The keyboard focus chain visits the choices in the order they are listed, with Option1 last.
    void tabOrderFollowsTheChoices() {
        ui::QtPlatform platform;
        QCOMPARE(platform.choiceButton(Choice::JASC)->nextInFocusChain(),
                 platform.choiceButton(Choice::MS));
        QCOMPARE(platform.choiceButton(Choice::MS)->nextInFocusChain(),
                 platform.choiceButton(Choice::SC));
        QCOMPARE(platform.choiceButton(Choice::SC)->nextInFocusChain(),
                 platform.choiceButton(Choice::Option1));
    }
};

// QTEST_MAIN builds the application object the widgets need and runs every private slot above, in
// order, including each data row.
QTEST_MAIN(QtPlatformTest)
#include "qt_platform_test.moc"
