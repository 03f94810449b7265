#include "desktop/context/navigation.h"

#include <gtest/gtest.h>

namespace drive::context {
namespace {

TEST(Navigation, TheMainFrameStaysOnTheAssetOrigin) {
  using Kind = NavigationKind;
  using D = NavigationDecision;
  struct Case {
    std::string target;
    Kind kind;
    D decision;
  };
  const Case cases[] = {
      {"ulo-app://localhost/index.html", Kind::MainFrame, D::Load},
      {"ulo-app://localhost/settings?x=1", Kind::MainFrame, D::Load},
      {"https://example.com/", Kind::MainFrame, D::Open},
      {"http://127.0.0.1:17803/editor", Kind::MainFrame, D::Open},  // even the editor's origin
      {"mailto:someone@example.com", Kind::MainFrame, D::Open},
      {"tel:+1555", Kind::MainFrame, D::Open},
      {"file:///etc/passwd", Kind::MainFrame, D::Drop},
      {"data:text/html,<p>x</p>", Kind::MainFrame, D::Drop},
      {"about:blank", Kind::MainFrame, D::Drop},
      {"javascript:void(0)", Kind::MainFrame, D::Drop},
      {"ulo-app://localhost.evil.example/", Kind::MainFrame, D::Drop},
      {"ulo-drive://billing?x", Kind::MainFrame, D::Drop},
      // The page's own object URLs are saved; anyone else's are not.
      {"blob:ulo-app://localhost/5f1c2d3e", Kind::MainFrame, D::Download},
      {"blob:https://example.com/5f1c2d3e", Kind::MainFrame, D::Drop},
      {"blob:ulo-app://localhost.evil.example/5f1c", Kind::MainFrame, D::Drop},
      // A new window is never a second web view, not even for our own pages.
      {"ulo-app://localhost/index.html", Kind::NewWindow, D::Drop},
      {"https://example.com/", Kind::NewWindow, D::Open},
      {"file:///", Kind::NewWindow, D::Drop},
      // Frames are left to the policy.
      {"https://anything.example/", Kind::SubFrame, D::Load},
      {"about:blank", Kind::SubFrame, D::Load},
  };
  static const CapabilityTable table = CapabilityTable::standard();
  const PluginScope scope = table.scope("opener", {});
  for (const Case& c : cases) {
    EXPECT_EQ(decide_navigation(c.target, c.kind, "ulo-app://localhost", scope), c.decision) << c.target;
  }
  EXPECT_EQ(decide_navigation("about:blank", Kind::MainFrame, "", scope), D::Drop);
}

}  // namespace
}  // namespace drive::context
