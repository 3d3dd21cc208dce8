#pragma once
// The DAQ device's settings sheet: one page, "Настройки", with the device in
// use, the ADC rate, the channel and its gain, and the DAC rate. Only the
// device is taken from it; the rates, channel and gain show what the device
// runs with and are set through the pins and the properties.

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace orv::daq {

// What the page shows.
struct SheetContent {
    std::vector<std::string> devices;
    int device = -1;  // the selected entry
    std::vector<double> adcRates;
    int adcIndex = -1;
    std::vector<double> dacRates;
    int dacIndex = -1;
    int channelCount = 0;
    std::vector<double> gains;
    std::vector<int> gainIndex;  // per channel
};

struct SheetHandlers {
    // The content as the page opens.
    std::function<SheetContent()> open;
    // The user chose the device at that position: the content then.
    std::function<SheetContent(int position)> chooseDevice;
};

// Shows the sheet modally over parent (may be null); deviceGroup titles the
// box of the device list.
void ShowSettingsSheet(QWidget* parent, const std::string& title, const SheetHandlers& handlers,
                       const std::string& deviceGroup = "Используемое устройство");

// A sheet of one page, "Настройки", with one labelled drop-down list (object
// name "device"): the position chosen when OK or Apply took it, else -1.
int ChooseOnSheet(QWidget* parent, const std::string& title, const std::string& label,
                  const std::vector<std::string>& items, int selected);

}  // namespace orv::daq
