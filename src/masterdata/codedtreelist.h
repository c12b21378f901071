#pragma once
#include "platform/widgets/dbtreelist.h"

#include <functional>

namespace masterdata {

// The tree of a coded-tree window. A drop moves the dragged row under its new parent through
// the list (an edit and a post with the window's checks); what the checks refuse leaves the
// row as it was. A drop with Ctrl held copies nothing.
class CodedTreeList : public widgets::DBTreeList {
    Q_OBJECT
public:
    explicit CodedTreeList(QWidget* parent = nullptr);

    // True while a drop is moving a row (the window checks the new parent then).
    bool isDropping() const { return dropping_; }

protected:
    void dropEvent(QDropEvent* e) override;

private:
    bool dropping_ = false;
};

}  // namespace masterdata
