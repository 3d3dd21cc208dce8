#pragma once
// The scenario editor: a modal table of the steps (object, member,
// parameters, types) on the grid control, with menus of the neighbours by
// library group, of a target's members and of a property's values, a row
// inserter and ".scn" files. It works on a copy of the steps that replaces
// the component's only on OK.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/scripting/common/catalogue.h"
#include "components/scripting/common/libinfo.h"
#include "components/scripting/common/scenario/steps.h"

class QWidget;
class QMenu;
class QTableWidget;
class QDialog;

namespace orv::scripting {

// What the editor needs of its scenario component.
class ScenarioOwner {
public:
    virtual ~ScenarioOwner() = default;
    virtual std::vector<ChosenObjectS>& ownerSteps() = 0;
    virtual const std::vector<naibInfoS>& ownerNeighbours() const = 0;
    virtual com::Dispatch* ownerDispatch() = 0;
    virtual std::string ownerCaption() const = 0;
    virtual std::string ownerScadaFolder() const = 0;
    // The five column widths (twips; 0 while none was set), kept by the component.
    virtual std::int32_t* columnWidths() = 0;
    virtual QWidget* ownerWidget() const = 0;
    virtual void ownerModified() = 0;
};

// Opens the editor modally; true when it was closed with OK. The dialog's
// property "scenarioPage" holds its page.
bool OpenScenarioEditor(ScenarioOwner& owner);

// Cell colours (as RGB).
inline constexpr std::uint32_t kShadedRow = 0xDCDCDC;
inline constexpr std::uint32_t kErrorCell = 0xFF4646;
inline constexpr std::uint32_t kChangedTypesCell = 0xFFFF64;

// The editor's page: the table and what the engineer does on it. Menus are
// shown modally and answered by the id of the command chosen.
class ScenarioPage {
public:
    ScenarioPage(ScenarioOwner& owner, QWidget* parent);
    ~ScenarioPage();

    QWidget* widget() const;
    QTableWidget* table() const;
    std::vector<ChosenObjectS>& steps();
    const std::vector<RootInfoS>& groups() const;

    void FillGrid();
    void CheckSteps();
    // The grid's mouse-up: button 1 left, 2 right; x, y where the menus show.
    void OnGridMouseUp(int button, int x, int y);
    void OnGridDblClick();
    void OnMenuCommand(int id);
    void OnAddRow();
    void LoadScenario(const std::string& file);
    void SaveScenario(const std::string& file);
    void OnLoadScenario();
    void OnSaveScenario();
    // Ends an in-place edit and takes the parameter cells back into the steps.
    void TakeBackCells();
    // OK and Apply: column widths and the cells of parameters and types.
    void Apply();
    // The grid's current cell (row, column) as a press would set it.
    void SetCurrentCell(int row, int column);
    bool IsEditing() const;
    // The top row the grid shows.
    int TopRow() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace orv::scripting
