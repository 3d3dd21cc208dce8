#pragma once
// What the program editor needs of its component.

#include <string>
#include <vector>

#include "components/scripting/common/scenario/steps.h"

class QWidget;

namespace orv::scripting {

class ProgramOwner {
public:
    virtual ~ProgramOwner() = default;
    virtual std::string ownerProgram() const = 0;
    // The edited program goes back (the component marks itself modified).
    virtual void ownerSetProgram(const std::string& text) = 0;
    // The entry points may run again.
    virtual void ownerSetReady() = 0;
    virtual std::string ownerCaption() const = 0;
    // The program's objects: name is what the program writes, dispatch their members.
    virtual const std::vector<naibInfoS>& ownerNeighbours() const = 0;
    virtual std::vector<std::string> ownerChannels() const = 0;
    virtual bool ownerHasUnit() const = 0;
    // The folder of "_LibInfo.inf" (ending with '/'); empty when unknown.
    virtual std::string ownerInstallFolder() const = 0;
    virtual com::Dispatch* ownerDispatch() = 0;
    virtual QWidget* ownerWidget() const = 0;
};

}  // namespace orv::scripting
