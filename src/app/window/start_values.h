#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QWidget;

namespace oxtiva
{

// Gives the window's real-number edits the start values the settings file names, each
// taken as if the operator had typed it: a value the edit would refuse (out of its range,
// or not fitting the others it is checked against) stays out, and so does a name no
// enabled edit of the window has. Values checked against each other are taken in
// whichever order lets them pass, so a small sample and the small cell it fits in can be
// given in any order. Returns what was not taken, as "name: why".
QStringList ApplyStartValues(QWidget& window,
                             const std::vector<std::pair<QString, QString>>& values);

} // namespace oxtiva
