/*
 * Answers the MultiMeter's SCPI commands from two pieces of state, the measuring function and the
 * one closed scanner channel. Each reading is computed fresh from the cell model for whichever
 * channel and function are set. Execute checks headers in a fixed order: identity, reset, the
 * event status register, the input switch, function, relays, readings and finally a list of inert
 * settings. It returns false only for a header it does not know or a parameter it cannot use.
 */
#include "multi_meter.h"

#include "cell_readings.h"
#include "measurement_noise.h"

#include <set>

namespace oxtiva::sim
{

namespace
{

// Compared as whole strings, so no prefix or case folding happens here; the set is built once, on
// the first call.
bool IsAcceptedSetting(const std::string& header)
{
    static const std::set<std::string, std::less<>> accepted = {"SYST:BEEP:STAT",
                                                                "DISP:ENAB",
                                                                "INIT:CONT",
                                                                "SYST:AZER:STAT",
                                                                "SENS:VOLT:DC:NPLC",
                                                                "SENS:VOLT:DC:AVER:STAT",
                                                                "SENS:RES:NPLC",
                                                                "SENS:RES:AVER:STAT",
                                                                "VOLT:DC:NPLC",
                                                                "RES:NPLC",
                                                                "INIT",
                                                                "*CLS",
                                                                "SENS:VOLT:DC:RANG:AUTO",
                                                                "SENS:RES:RANG:AUTO",
                                                                "TRIG:COUN",
                                                                "SAMP:COUN"};
    return accepted.count(header) > 0;
}

} // namespace

bool TMultiMeter::Execute(const TScpiCommand& command, std::vector<TReply>& replies)
{
    const std::string& h = command.header;
    if (h == "*IDN?") {
        replies.push_back({"OXTIVA CELLSIM,MultiMeter 2000,0000002,SIM 1.0", TReplyKind::Text});
        return true;
    }
    // Only the function and the channel return to their power-on values; the event status enable
    // register, handled below, is not touched.
    if (h == "*RST") {
        fFunction = TFunction::VoltDC;
        fClosedChannel = 0;
        return true;
    }
    if (ExecuteEventStatusEnable(command, replies)) return true;
    // Tagged InputSwitch rather than Text, so this answer can be told apart from other text
    // replies.
    if (h == "SYST:FRSW?") {
        replies.push_back({"0", TReplyKind::InputSwitch}); // the rear inputs, the scanner card
        return true;
    }
    if (h == "FUNC" || h == "SENS:FUNC") return SetFunction(command.parameter);
    if (h == "ROUT:OPEN:ALL") {
        fClosedChannel = 0;
        return true;
    }
    if (h == "ROUT:CLOS") {
        // The card closes one channel at a time: closing one opens the others.
        auto channel = ChannelParameter(command.parameter);
        // An unusable parameter leaves the current channel closed and makes the command fail.
        if (channel) fClosedChannel = *channel;
        return channel.has_value();
    }
    // Both headers take a new reading; no earlier reading is kept to be fetched.
    if (h == "READ?" || h == "FETC?") {
        replies.push_back(Reading());
        return true;
    }
    return IsAcceptedSetting(h);
}

// The same state *RST sets, after the base instrument's own power-on.
void TMultiMeter::PowerOn()
{
    TInstrument::PowerOn();
    fFunction = TFunction::VoltDC;
    fClosedChannel = 0;
}

// "VOLT:DC" and "VOLT" select volts and "RES" ohms; any other non-empty name, such as "CURR", is
// accepted as Other, whose readings are the overflow value. An empty name fails and keeps the
// function.
bool TMultiMeter::SetFunction(const std::string& parameter)
{
    const std::string function = NormalizedWordPath(parameter);
    if (function == "VOLT:DC" || function == "VOLT")
        fFunction = TFunction::VoltDC;
    else if (function == "RES")
        fFunction = TFunction::Resistance;
    else if (!function.empty())
        fFunction = TFunction::Other;
    else
        return false;
    return true;
}

// Channel 0 with DC volts gives "ch0 VOLT".
std::string TMultiMeter::ReadingContext() const
{
    const char* function = fFunction == TFunction::VoltDC       ? "VOLT"
                           : fFunction == TFunction::Resistance ? "RES"
                                                                : "OTHER";
    return "ch" + std::to_string(fClosedChannel) + ' ' + function;
}

// The argument of fNoise.Next is the noise scale in the reading's own unit.
TReply TMultiMeter::Reading()
{
    const bool volts = fFunction == TFunction::VoltDC;
    const bool ohms = fFunction == TFunction::Resistance;
    double value = 0;
    // Only three channel and function pairs measure anything; channel 2 with RES, or any channel
    // with Other, reads the overflow value.
    if (fClosedChannel == 3 && ohms)
        value = ThermistorResistance(fCell.ColdC()) + fNoise.Next(0.05);
    else if (fClosedChannel == 1 && volts)
        value = ThermocoupleVolts(fCell.TempC(), fCell.ColdC()) + fNoise.Next(0.05e-6);
    else if (fClosedChannel == 2 && volts)
        value = SensorVolts(fCell.TempC(), fCell.PO2()) + fNoise.Next(2e-6);
    else
        value = OverflowValue;
    return {FormatDmmReading(value), TReplyKind::Reading};
}

} // namespace oxtiva::sim
