#pragma once
// The pane that shows the log control: the control draws itself into the
// pane, and is kept the pane's size.

#include <QWidget>

#include "platform/ole/olecontrol.h"

namespace orv::shell {

class LogPane : public QWidget {
public:
    explicit LogPane(QWidget* parent = nullptr);
    // The control drawn here (null: nothing).
    void setControl(COleControl* control);
    COleControl* control() const { return control_.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitControl();
    orv::com::Ref<COleControl> control_;
};

}  // namespace orv::shell
