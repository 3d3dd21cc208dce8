#pragma once
// CLinkMaker: drawing a link on a design page, one pin at a time. Start
// makes the link row of the first pin and turns linking on (the state is the
// project model's, shared by every page view and the main frame); Finish
// joins the second pin to it when the pin types go together, the same pair
// is not linked already and the generator inputs get their own generator
// kind. A refusal leaves its reason in refusal() for the status line. A
// refused pin type, a press on the start pin or a duplicate leave linking
// on, so the user may press another pin or cancel with Esc.
//
// The design view calls StartAtPin when an output or a manager input pin is
// pressed and FinishAtPin when, while linking, an input or a manager output
// pin is pressed; the page views call Start for a component's
// BeginLinkFromPin event.

#include <QPoint>

#include <cstdint>
#include <functional>
#include <string>

#include "host/model/common.h"

namespace orv::pages {

inline constexpr const char* kGeneratorAllProgId = "ORV.GeneratorAll.1";
inline constexpr const char* kInitializationProgId = "ORV.Initialization.1";

// The generator kind input pin of the superposition component takes (2 to
// 14); null for a pin without one.
const char* GeneratorKindOfInput(int pin);

class CLinkMaker {
public:
    // The status line's texts of a refused link.
    static constexpr const char* kIncompatibleText = "Связь не создана: контакты ";
    static constexpr const char* kIncompatibleTail = " несовместимы по типу";
    static constexpr const char* kDuplicateText = "Связь не создана: эти контакты уже соединены";
    static constexpr const char* kGeneratorText = "Связь не создана: этот вход суперпозиции принимает только ";

    enum class Result {
        Ignored,    // nothing changed; linking goes on
        Duplicate,  // the same pins are linked already; linking goes on from the first pin
        Refused,    // the generator rule removed the row; linking ended
        Linked,
    };

    explicit CLinkMaker(CCommon& model) : model_(model) {}

    // The press that ends a link releases its cursor clip here.
    std::function<void()> releaseCursorClip;

    // Starts a link at pin of the component whose uniqueIdent is given (x, y
    // in world units). False when nothing was started.
    bool Start(PageView* view, float x, float y, orv::win::HWND window, std::int32_t uniqueIdent, int index,
               int pinType, int direction, int pin);
    Result Finish(float x, float y, orv::win::HWND window, std::int32_t uniqueIdent, int index, int pinType,
                  int direction, int pin);

    // The same from a press on pin of record index at point at (world units).
    bool StartAtPin(PageView* view, int index, int pin, QPoint at);
    Result FinishAtPin(int index, int pin, QPoint at);

    // Why the last Finish joined nothing (pin types, a link already there, the
    // generator rule); empty after a link, a press on the start pin or a pin
    // without a type.
    const std::string& refusal() const { return refusal_; }

private:
    CCommon& model_;
    std::string refusal_;
};

}  // namespace orv::pages
