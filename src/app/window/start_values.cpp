#include "app/window/start_values.h"

#include "app/window/numeric_edits.h"

#include <QWidget>

namespace oxtiva
{

namespace
{

// Why the value cannot be taken now; empty once it has been.
QString TakeStartValue(QWidget& window, const QString& name, const QString& text)
{
    auto* edit = window.findChild<TRtDoubleEdit*>(name);
    if (!edit) return QStringLiteral("the window has no number edit of that name");
    if (!edit->isEnabled()) return QStringLiteral("the edit takes no value now");
    double value = 0;
    if (!ParseTypedDouble(text, value)) return NotANumberReason(text);
    if (const std::optional<QString> why = edit->Refusal(value, text.trimmed())) return *why;
    edit->setValue(value);
    return {};
}

} // namespace

QStringList ApplyStartValues(QWidget& window,
                             const std::vector<std::pair<QString, QString>>& values)
{
    std::vector<std::pair<QString, QString>> left = values;
    QStringList reasons;
    // A value refused for the sake of another may pass once that one is taken: go round
    // again as long as a round takes something.
    for (bool tookOne = true; tookOne && !left.empty();) {
        tookOne = false;
        reasons.clear();
        std::vector<std::pair<QString, QString>> next;
        for (const auto& [name, text] : left) {
            const QString why = TakeStartValue(window, name, text);
            if (why.isEmpty()) {
                tookOne = true;
                continue;
            }
            next.emplace_back(name, text);
            reasons << name + QStringLiteral(": ") + why;
        }
        left = std::move(next);
    }
    return reasons;
}

} // namespace oxtiva
