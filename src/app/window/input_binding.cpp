/*
 * Binds window controls to TExperimentInputs in both directions. Each numeric and text input, and
 * optionally the leak-law combo box, the whole-run check box and the step list, is found by
 * objectName under a root widget. The control's current content seeds the input, each control
 * change writes the input, and each input change writes back into the control. Each write-back is
 * skipped when the control already holds the value, which stops changes echoing between the two
 * sides. A missing numeric or text control ends the program through qFatal; the other three
 * controls may be absent.
 */
#include "app/window/input_binding.h"

#include "app/window/numeric_edits.h"
#include "experiment/experiment_inputs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <memory>

namespace oxtiva
{

namespace
{

template <typename TEdit, typename TValue>
void BindNumber(TEdit& aEdit, TNumberInput aInput, TExperimentInputs& aInputs)
{
    // Seeding first makes the inputs start from what the control holds.
    aInputs.SetNumber(aInput, aEdit.value());
    // The inputs object is the connection's context, so the connection ends when the inputs are
    // destroyed.
    QObject::connect(&aEdit, &TEdit::valueChanged, &aInputs,
                     [&aInputs, aInput](TValue value) { aInputs.SetNumber(aInput, value); });
    QObject::connect(&aInputs, &TExperimentInputs::NumberChanged, &aEdit,
                     [&aEdit, aInput](TNumberInput changed, double value) {
                         // For an integer edit the double is cast to int, dropping any fraction.
                         // setValue clamps, so an input outside the edit's limits comes back to
                         // the inputs as the clamped value through valueChanged.
                         if (changed == aInput && aEdit.value() != value)
                             aEdit.setValue(static_cast<TValue>(value));
                     });
}

void BindNumbers(QWidget& aRoot, TExperimentInputs& aInputs)
{
    // Every number input needs a control; a missing one ends the program through qFatal.
    for (int i = 0; i < NumberInputCount; ++i) {
        const auto input = static_cast<TNumberInput>(i);
        const QString name = ControlNameOf(input);
        // A double edit is looked up under the name first, then an integer edit.
        if (auto* edit = aRoot.findChild<TRtDoubleEdit*>(name))
            BindNumber<TRtDoubleEdit, double>(*edit, input, aInputs);
        else if (auto* whole = aRoot.findChild<TRtIntegerEdit*>(name))
            BindNumber<TRtIntegerEdit, int>(*whole, input, aInputs);
        else
            qFatal("No numeric edit %s to bind", qPrintable(name));
    }
}

void BindLineEdit(QLineEdit& aEdit, TTextInput aInput, TExperimentInputs& aInputs)
{
    aInputs.SetText(aInput, aEdit.text());
    QObject::connect(&aEdit, &QLineEdit::textChanged, &aInputs,
                     [&aInputs, aInput](const QString& text) { aInputs.SetText(aInput, text); });
    QObject::connect(&aInputs, &TExperimentInputs::TextChanged, &aEdit,
                     [&aEdit, aInput](TTextInput changed, const QString& text) {
                         // The check stops the echo: setText would emit textChanged and write the
                         // same text back.
                         if (changed == aInput && aEdit.text() != text) aEdit.setText(text);
                     });
}

void BindMemo(QPlainTextEdit& aMemo, TTextInput aInput, TExperimentInputs& aInputs)
{
    aInputs.SetText(aInput, aMemo.toPlainText());
    // QPlainTextEdit::textChanged carries no text, so the handler reads the whole text from the
    // memo on each change.
    QObject::connect(&aMemo, &QPlainTextEdit::textChanged, &aInputs,
                     [&aInputs, &aMemo, aInput] { aInputs.SetText(aInput, aMemo.toPlainText()); });
    QObject::connect(&aInputs, &TExperimentInputs::TextChanged, &aMemo,
                     [&aMemo, aInput](TTextInput changed, const QString& text) {
                         // setPlainText resets the memo's cursor and undo history, so it runs only
                         // when the text really differs.
                         if (changed == aInput && aMemo.toPlainText() != text)
                             aMemo.setPlainText(text);
                     });
}

void BindTexts(QWidget& aRoot, TExperimentInputs& aInputs)
{
    for (int i = 0; i < TextInputCount; ++i) {
        const auto input = static_cast<TTextInput>(i);
        const QString name = ControlNameOf(input);
        if (auto* edit = aRoot.findChild<QLineEdit*>(name))
            BindLineEdit(*edit, input, aInputs);
        else if (auto* memo = aRoot.findChild<QPlainTextEdit*>(name))
            BindMemo(*memo, input, aInputs);
        else
            qFatal("No text control %s to bind", qPrintable(name));
    }
}

QStringList ListLines(const QListWidget& aList)
{
    QStringList lines;
    lines.reserve(aList.count());
    for (int i = 0; i < aList.count(); ++i)
        lines << aList.item(i)->text();
    return lines;
}

// The step list is the view of the step program: lines the operator edits go into the
// inputs, and a program the experiment takes (from a file, a recovery) replaces the list
// with no line chosen, so no line of it is loaded into the set point edits unasked.
void BindStepList(QListWidget& aList, TExperimentInputs& aInputs)
{
    aInputs.SetStepLines(ListLines(aList));
    // Refilling the list from the inputs passes through an empty list: not a program.
    auto refilling = std::make_shared<bool>(false);
    const auto taken = [&aList, &aInputs, refilling] {
        // clear() and addItems() during a refill each emit model signals; ignoring them keeps the
        // empty list out of the inputs.
        if (!*refilling) aInputs.SetStepLines(ListLines(aList));
    };
    const QAbstractItemModel* model = aList.model();
    // Every kind of model change re-reads the whole list, so the inputs always hold all its lines
    // in order.
    QObject::connect(model, &QAbstractItemModel::dataChanged, &aInputs, taken);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &aInputs, taken);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &aInputs, taken);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, &aInputs, taken);
    QObject::connect(model, &QAbstractItemModel::modelReset, &aInputs, taken);
    QObject::connect(&aInputs, &TExperimentInputs::StepLinesChanged, &aList,
                     [&aList, &aInputs, refilling] {
                         const QStringList lines = aInputs.StepLines();
                         // An unchanged list is left alone, so an echo of the operator's own edit
                         // keeps the current row.
                         if (ListLines(aList) == lines) return;
                         *refilling = true;
                         aList.clear();
                         aList.addItems(lines);
                         *refilling = false;
                         aList.setCurrentRow(-1);
                     });
}

} // namespace

void BindInputControls(QWidget& aRoot, TExperimentInputs& aInputs)
{
    BindNumbers(aRoot, aInputs);
    BindTexts(aRoot, aInputs);
    if (auto* law = aRoot.findChild<QComboBox*>(QStringLiteral("ComboBoxLeakLaw"))) {
        aInputs.SetLeakLaw(law->currentIndex());
        // QComboBox emits currentIndexChanged only on a real change, so setting the same index
        // back does not loop.
        QObject::connect(law, &QComboBox::currentIndexChanged, &aInputs,
                         &TExperimentInputs::SetLeakLaw);
        QObject::connect(&aInputs, &TExperimentInputs::LeakLawChanged, law,
                         &QComboBox::setCurrentIndex);
    }
    if (auto* whole = aRoot.findChild<QCheckBox*>(QStringLiteral("CheckBoxConstantsWholeRun"))) {
        aInputs.SetConstantsWholeRun(whole->isChecked());
        // toggled fires only when the state changes, so setChecked with the state already shown
        // ends the round trip.
        QObject::connect(whole, &QCheckBox::toggled, &aInputs,
                         &TExperimentInputs::SetConstantsWholeRun);
        QObject::connect(&aInputs, &TExperimentInputs::ConstantsWholeRunChanged, whole,
                         &QCheckBox::setChecked);
    }
    // Without the step list the program's lines are never seeded from or written to a control.
    if (auto* steps = aRoot.findChild<QListWidget*>(QStringLiteral("ListBoxStepProgram")))
        BindStepList(*steps, aInputs);
}

} // namespace oxtiva
