/*
 * Unit tests of SafariViewController that never fetch a real page: each browser points at a
 * loopback port that is bound but never listens, so loads are refused on the machine itself. The
 * fixture clears the shared URL opener before and after every test and shows a window whose root
 * controller presents or hosts the browser. Tests then check creation rules, layout of bar, page
 * and toolbar, the failure label, history buttons and delegate timing. Animated presentation and
 * dismissal finish only when the manual clock is advanced by half a second, so the order of clock
 * steps and assertions matters.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/RunLoop.h"
#include "gfx/Image.h"
#include "store/SafariViewController.h"
#include "store/URLOpener.h"
#include "support/ManualClockScope.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Renderer.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"
#include "web/WebView.h"

using store::SafariViewController;
using store::URLOpener;

namespace {

// A loopback port held without listening: a page asked of it fails at once,
// and nothing leaves the machine.
class RefusingPort {
public:
    // The zeroed address leaves sin_port at 0, so bind takes any free loopback port and
    // getsockname reads back which one; no listen call follows, so connections to it are refused.
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // A failure marks the test failed but construction continues, so url() still returns a
        // string and the test reports its own assertions too.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "no loopback port";
        // sin_port is in network byte order; ntohs turns it into the number written into the URL.
        port_ = ntohs(address.sin_port);
    }
    // The descriptor stays open for the whole test so no other socket can take the port while the
    // browser loads from it.
    ~RefusingPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Copying is deleted so two objects never close the same descriptor.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    // "http://127.0.0.1:<port>" and path.
    [[nodiscard]] std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Records each controller named in the delegate call together with what the root presented at that
// moment, which lets tests check the call comes after dismissal.
class FinishRecorder : public store::SafariViewControllerDelegate {
public:
    explicit FinishRecorder(std::shared_ptr<ui::ViewController> root) : root_(std::move(root)) {}
    void safariViewControllerDidFinish(SafariViewController& controller) override {
        finished.push_back(&controller);
        presentedWhenTold.push_back(root_->presentedViewController());
    }
    std::vector<SafariViewController*> finished;
    std::vector<std::shared_ptr<ui::ViewController>> presentedWhenTold;

private:
    std::shared_ptr<ui::ViewController> root_;
};

class SafariViewControllerTest : public testing::Test {
protected:
    void SetUp() override {
        URLOpener::shared().clearForTesting();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }
    void TearDown() override { URLOpener::shared().clearForTesting(); }

    // The text must parse: the result of create is dereferenced without a check.
    static core::URL url(const std::string& text) { return *core::URL::create(text); }

    RefusingPort refusing_;
    testsupport::ManualClockScope clock_;
    std::shared_ptr<ui::Window> window_ = std::make_shared<ui::Window>(gfx::Rect(0, 0, 375, 667));
    std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
};

TEST_F(SafariViewControllerTest, OnlyForHttpAndHttps) {
    // Only http and https are accepted; javascript: and file: URLs give nullptr, and an accepted
    // URL is kept exactly as given.
    EXPECT_EQ(SafariViewController::create(url("javascript:void(0)")), nullptr);
    EXPECT_EQ(SafariViewController::create(url("file:///tmp/a.html")), nullptr);
    const auto browser = SafariViewController::create(url("https://example.com/@someone"));
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->url().absoluteString(), "https://example.com/@someone");
}

TEST_F(SafariViewControllerTest, PresentingLoadsThePageOnceInItsOwnViewAndDoneDismisses) {
    const auto browser = SafariViewController::create(url(refusing_.url("/@someone")));
    ASSERT_TRUE(browser);
    // Loading the view alone starts no page.
    (void)browser->view();
    // Until presentation there is no web view, and the title falls back to the host of the URL.
    EXPECT_EQ(browser->webView(), nullptr);
    EXPECT_EQ(browser->title(), "127.0.0.1");

    root_->presentViewController(browser, true);
    clock_.advance(0.5);
    ASSERT_EQ(root_->presentedViewController(), browser);
    const auto page = browser->webView();
    ASSERT_TRUE(page);
    // The page fills the screen between the bar and the toolbar; the URL
    // opener hears nothing.
    browser->view()->layoutIfNeeded();
    const gfx::Rect bar = browser->doneButton()->superview()->frame();
    // The page fills from the bar's bottom to the toolbar's top; if the bar ended at 64 and the
    // toolbar were 44 high, the page would be {0, 64, 375, 559}.
    const double toolbar = 667 - ui::Toolbar::kHeight;
    EXPECT_EQ(page->frame(), (gfx::Rect{0, bar.maxY(), 375, toolbar - bar.maxY()}));
    EXPECT_EQ(browser->toolbar()->frame(), (gfx::Rect{0, toolbar, 375, ui::Toolbar::kHeight}));
    EXPECT_TRUE(URLOpener::shared().requests().empty());

    // Appearing again (after something it presented goes away) starts nothing more.
    browser->beginAppearanceTransition(false, false);
    browser->endAppearanceTransition();
    browser->beginAppearanceTransition(true, false);
    browser->endAppearanceTransition();
    EXPECT_EQ(browser->webView(), page);

    // The chrome is drawn: the bar's light grey at the top.
    const auto image = ui::Renderer::render(*window_, 1);
    ASSERT_TRUE(image);
    // Point (300, 30) lies in the bar; only the red channel is compared with 0xF7 within 0.02.
    const gfx::Color barColour = image->pixelAt(300, 30);
    EXPECT_NEAR(barColour.red, 0xF7 / 255.0, 0.02);

    browser->doneButton()->sendActions(ui::ControlEvent::TouchUpInside);
    // Done stops the load at once; the dismissal itself completes only after the clock advances.
    EXPECT_FALSE(page->isLoading()) << "Done stops the load";
    clock_.advance(0.5);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_TRUE(URLOpener::shared().requests().empty());
}

// The page's port refuses: the browser says the page did not load where the
// page would be, instead of a blank screen, and stops its spinner.
TEST_F(SafariViewControllerTest, APageThatCannotLoadSaysSoInsteadOfShowingNothing) {
    const auto browser = SafariViewController::create(url(refusing_.url("/license")));
    // Presented without animation, so the web view exists without advancing the clock.
    root_->presentViewController(browser, false);
    ASSERT_TRUE(browser->webView());
    EXPECT_TRUE(browser->loadingIndicator()->isAnimating());
    EXPECT_TRUE(browser->failureLabel()->isHidden());

    ASSERT_TRUE(
        core::RunLoop::main().runUntil([&] { return !browser->failureLabel()->isHidden(); }, 20));
    // rfind at position 0 checks that the text starts with the heading.
    EXPECT_EQ(browser->failureLabel()->text().rfind("Cannot Open the Page", 0), 0u)
        << browser->failureLabel()->text();
    EXPECT_TRUE(browser->webView()->isHidden());
    EXPECT_FALSE(browser->loadingIndicator()->isAnimating());
    EXPECT_TRUE(browser->loadingIndicator()->isHidden());
    EXPECT_EQ(browser->title(), "127.0.0.1");
    EXPECT_TRUE(URLOpener::shared().requests().empty());
    // No page was shown: there is nothing to go back to.
    EXPECT_FALSE(browser->backButton()->isEnabled());
    EXPECT_FALSE(browser->forwardButton()->isEnabled());
    EXPECT_FALSE(browser->stepInHistory(ui::HistoryStep::Back));
    EXPECT_FALSE(browser->failureLabel()->isHidden());

    // The message is drawn: dark text in the middle of the white page area.
    const auto image = ui::Renderer::render(*window_, 1);
    // Pixels inside the label frame with red below 0.6 count as text; more than 50 of them means
    // the message was drawn.
    const gfx::Rect label = browser->failureLabel()->frame();
    int dark = 0;
    for (int y = int(label.minY()); y < int(label.maxY()); ++y)
        for (int x = int(label.minX()); x < int(label.maxX()); ++x)
            if (image->pixelAt(x, y).red < 0.6) ++dark;
    EXPECT_GT(dark, 50);
}

TEST_F(SafariViewControllerTest, DoneTellsTheDelegateAfterThePresentedBrowserIsGone) {
    const auto browser = SafariViewController::create(url(refusing_.url("/a")));
    const auto recorder = std::make_shared<FinishRecorder>(root_);
    browser->setDelegate(recorder);
    root_->presentViewController(browser, true);
    clock_.advance(0.5);
    browser->doneButton()->sendActions(ui::ControlEvent::TouchUpInside);
    // The delegate hears nothing while the dismissal animates; only after the second half second,
    // when the root presents nothing, is it told once with this browser.
    EXPECT_TRUE(recorder->finished.empty());
    clock_.advance(0.5);
    ASSERT_EQ(recorder->finished, std::vector<SafariViewController*>{browser.get()});
    EXPECT_EQ(recorder->presentedWhenTold[0], nullptr);

    // The delegate is held weakly.
    browser->setDelegate(std::make_shared<FinishRecorder>(root_));
    EXPECT_EQ(browser->delegate(), nullptr);
}

TEST_F(SafariViewControllerTest, AsAChildItLoadsOnceShownAndDoneOnlyTellsTheDelegate) {
    const auto host = std::make_shared<ui::ViewController>();
    root_->presentViewController(host, false);
    const auto browser = SafariViewController::create(url(refusing_.url("/linking?x=1")));
    const auto recorder = std::make_shared<FinishRecorder>(root_);
    browser->setDelegate(recorder);

    host->addChildViewController(browser);
    // Being added as a child creates no web view; it exists only once the view is in the host and
    // didMoveToParentViewController has run.
    EXPECT_EQ(browser->webView(), nullptr);
    browser->view()->setFrame(host->view()->bounds());
    host->view()->addSubview(browser->view());
    browser->didMoveToParentViewController(host.get());
    const auto page = browser->webView();
    ASSERT_TRUE(page);
    EXPECT_TRUE(URLOpener::shared().requests().empty());

    // Laid out inside its parent's view: the bar spans it at the top, the page below.
    host->view()->layoutIfNeeded();
    EXPECT_EQ(browser->doneButton()->superview()->frame().width(), host->view()->bounds().width());
    EXPECT_EQ(page->frame().width(), host->view()->bounds().width());
    EXPECT_EQ(page->frame().minY(), browser->doneButton()->superview()->frame().maxY());

    // As a child, Done dismisses nothing: the host stays presented and is what the delegate sees
    // when told.
    browser->doneButton()->sendActions(ui::ControlEvent::TouchUpInside);
    clock_.advance(0.5);
    ASSERT_EQ(recorder->finished.size(), 1u);
    EXPECT_EQ(root_->presentedViewController(), host);
    EXPECT_EQ(recorder->presentedWhenTold[0], host);

    // Leaving and entering the window again starts nothing more.
    browser->view()->removeFromSuperview();
    host->view()->addSubview(browser->view());
    EXPECT_EQ(browser->webView(), page);
    EXPECT_TRUE(URLOpener::shared().requests().empty());
}

}  // namespace
