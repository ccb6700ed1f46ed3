#pragma once

#include "cell_model.h"
#include "instrument.h"

#include <string>
#include <vector>

namespace oxtiva::sim
{

class TMeasurementNoise;

// What the SourceMeter measures and how it answers, beside the drive: the terminals, the
// measured functions and the elements of a reading. Power-on and *RST leave the front
// terminals, current alone and all five elements.
struct TSmuSenseSettings {
    bool rearTerminals = false;
    bool concurrent = true;
    std::vector<std::string> functions{"CURR:DC"};
    std::string elements = "VOLT,CURR,RES,TIME,STAT";
};

// The SourceMeter 2401 driving the pump: source function and levels, compliance
// (protection) levels, output switch, and ":READ?" of pump voltage and current. Each
// setting the program relies on answers its query.
class TSourceMeter : public TInstrument
{
  public:
    TSourceMeter(const TCellModel& cell, TMeasurementNoise& noise, double currentNoise = 0)
        : fCell(cell), fNoise(noise), fCurrentNoise(currentNoise)
    {
    }
    const char* Name() const override { return "smu"; }
    int BaudRate() const override { return 57600; }
    bool Execute(const TScpiCommand& command, std::vector<TReply>& replies) override;
    void PowerOn() override;

    const TPumpDrive& Drive() const { return fDrive; }

  private:
    void Reset();
    bool ExecuteSource(const TScpiCommand& command);
    bool ExecuteSourceQuery(const std::string& header, std::vector<TReply>& replies) const;
    bool ExecuteSense(const TScpiCommand& command);
    bool ExecuteSettingQuery(const std::string& header, std::vector<TReply>& replies) const;
    bool ExecuteSenseSetting(const TScpiCommand& command);
    TReply Reading();

    const TCellModel& fCell;
    TMeasurementNoise& fNoise;
    double fCurrentNoise; // share of the current
    TPumpDrive fDrive;
    TSmuSenseSettings fSense;
};

} // namespace oxtiva::sim
