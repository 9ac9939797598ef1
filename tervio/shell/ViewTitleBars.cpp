#include "ViewTitleBars.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProxyStyle>

namespace {

// The application's style, but a maximised child window fills the area with its own title bar,
// as it does where no menu bar takes its buttons.
class TTitleBarWhenMaximisedStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Workspace_FillSpaceOnMaximize) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

void KeepTitleBarsWhenMaximised(QMdiArea& area) {
    // One style for the area's windows, alive as long as the area (its windows go before it).
    auto* style = area.findChild<TTitleBarWhenMaximisedStyle*>(QString(), Qt::FindDirectChildrenOnly);
    if (!style) {
        style = new TTitleBarWhenMaximisedStyle;
        style->setParent(&area);
    }
    for (QMdiSubWindow* w : area.subWindowList()) w->setStyle(style);
}
