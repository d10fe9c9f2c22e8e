// What the click opener does with each action: the confirmation of dialling
// schemes, composers filled from mailto and sms URLs, deep links answered to
// the page, the browser a landing page opens in, store pages (loaded ahead,
// failing on screen or while waited for), MRAID expansion events, and the
// URLs no action may hand on.

#include "ads/presentation/click/DZOpener.h"

#include <gtest/gtest.h>

#include "HandlerTesting.h"
#include "ads/foundation/DZSafariSupport.h"
#include "ads/presentation/browser/DZBrowserViewController.h"
#include "ads/presentation/fullscreen/DZAdAppViewController.h"
#include "ads/web/intercept/DZMRAIDResizeProperties.h"
#include "core/Console.h"
#include "core/UserDefaults.h"
#include "store/MailComposeViewController.h"
#include "store/MessageComposeViewController.h"
#include "store/SafariViewController.h"
#include "store/StoreProductViewController.h"
#include "store/StoreTesting.h"
#include "store/URLOpener.h"
#include "support/ManualClockScope.h"
#include "ui/AlertController.h"
#include "ui/TouchInjector.h"
#include "ui/Window.h"

namespace {

using namespace handlertesting;

// Dereferences the parse result with no check, so every text passed here has to be one that
// core::URL::create accepts.
core::URL url(const std::string& text) {
    return *core::URL::create(text);
}

// The names of the messages the recording page received, in order.
std::vector<std::string> receivedNames(ads::DZAdView& adView) {
    // Evaluated in the ad's web view. The "|| []" makes a page that has recorded nothing yet give
    // an empty list rather than an error.
    const core::Value all = adwebtesting::evaluate(
        *adView.webView(), "(window.received || []).map(function (m) { return m.name; })");
    std::vector<std::string> names;
    // A result that is not an array leaves the list empty, so callers see no messages rather than
    // a failure.
    if (const core::Array* list = all.array())
        for (const core::Value& name : *list) names.push_back(name.stringValue());
    return names;
}

// Fixture for every action test. It puts the slot page's ad view into a key 320x480 window over a
// fresh root controller, and lets only the tel and myapp schemes open through the shared URL
// opener.
class DZOpenerActionsTest : public testing::Test {
protected:
    void SetUp() override {
        // Everything below uses the page's ad view and opener, so a page without a slot stops the
        // test here.
        ASSERT_TRUE(page.slot);
        // The opener is process-wide, so requests and handlers left by an earlier test are cleared
        // before this one records any.
        opener().clearForTesting();
        // Handlers that answer true let tel and myapp URLs go through as opened. No other scheme
        // has a handler after the clear.
        opener().setHandler("tel", [](const core::URL&) { return true; });
        opener().setHandler("myapp", [](const core::URL&) { return true; });
        // A new root each test, so presentedViewController() starts out null and presented<T>()
        // sees only this test's screens.
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // A 320x50 ad at y 100 in window coordinates; tapTheAd() aims at its centre.
        page.adView()->setFrame({0, 100, 320, 50});
        window->addSubview(page.adView());
        // Runs the main-queue work that adding the view queued, so each test starts from a
        // laid-out window.
        ASSERT_TRUE(drainMainQueue());
    }
    // Undoes the process-wide state the tests change: the confirmation schemes in user defaults,
    // the faked composer abilities and the shared opener.
    void TearDown() override {
        core::UserDefaults::standard()->removeObjectForKey(ads::DZOpener::kConfirmationSchemesKey);
        store::MailComposeViewController::setCanSendMailForTesting(false);
        store::MessageComposeViewController::setCanSendTextForTesting(false);
        opener().clearForTesting();
        page.adView()->removeFromSuperview();
    }
    // One shared instance across all tests, which is why SetUp and TearDown both clear it.
    static store::URLOpener& opener() { return store::URLOpener::shared(); }
    // A person's finger on the ad: what lets an action leave the app.
    void tapTheAd() {
        // The point (160, 25) in the ad's own coordinates converts, with the frame set in SetUp,
        // to (160, 125) in the window, the middle of the ad.
        ui::TouchInjector(*window).tap(page.adView()->convertPointTo({160, 25}, nullptr));
    }
    // Only requests the opener marked as opened, as absolute strings, in the order they were made;
    // refused or pending requests are left out.
    [[nodiscard]] std::vector<std::string> opened() const {
        std::vector<std::string> urls;
        for (const auto& request : opener().requests())
            if (request.opened) urls.push_back(request.url.absoluteString());
        return urls;
    }
    // Two drains, so that work the first drain queues, such as a presentation that follows a
    // decision, has also run before the checks. False if either drain fails.
    [[nodiscard]] bool settle() const { return drainMainQueue() && drainMainQueue(); }
    template <typename T>
    [[nodiscard]] std::shared_ptr<T> presented() const {
        // Null both when nothing is presented and when the presented controller is of another
        // type.
        return std::dynamic_pointer_cast<T>(root->presentedViewController());
    }

    SlotPage page;
    // Fixed 320x480 size, which the ad frame and tap point above assume.
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(gfx::Rect(0, 0, 320, 480));
    std::shared_ptr<ui::ViewController> root;
};

// A tel URL needs a confirmation the first time. Cancel leaves no request and no click, and only a
// confirmed call counts as a click and as leaving the app.
TEST_F(DZOpenerActionsTest, DiallingAsksOnceAndCancelOpensNothing) {
    const core::URL tel = url("tel:10086");
    tapTheAd();
    page.opener->openApp(tel);
    ASSERT_TRUE(settle());
    // Each call to openApp for an unconfirmed dialling URL adds one alert here; exactly one is
    // expected.
    auto alerts = page.opener->confirmationAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "");
    // The message is the number alone, with no title above it.
    EXPECT_EQ(alerts[0]->message(), "10086");
    ASSERT_EQ(alerts[0]->actions().size(), 2u);
    // Index 0 is Cancel and index 1 is Call; selectAction below relies on this order.
    EXPECT_EQ(alerts[0]->actions()[0].title, "Cancel");
    EXPECT_EQ(alerts[0]->actions()[1].title, "Call");
    EXPECT_EQ(presented<ui::AlertController>(), alerts[0]);

    alerts[0]->selectAction(0);
    ASSERT_TRUE(waitFor([&] { return page.opener->confirmationAlerts().empty(); }));
    ASSERT_TRUE(settle());
    // Cancelling records nothing at the opener and counts no click.
    EXPECT_TRUE(opener().requests().empty());
    EXPECT_EQ(page.owner->clicks, 0);
    EXPECT_FALSE(page.opener->didOpenAnotherApplication());

    tapTheAd();
    page.opener->openApp(tel);
    // Asked again, since the cancel confirmed nothing.
    ASSERT_TRUE(waitFor([&] { return presented<ui::AlertController>() != nullptr; }));
    alerts = page.opener->confirmationAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    alerts[0]->selectAction(1);
    ASSERT_TRUE(waitFor([&] { return !opener().requests().empty(); }));
    EXPECT_EQ(opened(), std::vector<std::string>{"tel:10086"});
    // The click is counted only once the call is confirmed and opened.
    EXPECT_EQ(page.owner->clicks, 1);
    EXPECT_TRUE(page.opener->didOpenAnotherApplication());

    // Confirmed once, the number opens without asking again.
    ASSERT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }));
    tapTheAd();
    page.opener->openApp(tel);
    ASSERT_TRUE(settle());
    // No alert this time, yet a second open request is recorded for the same URL.
    EXPECT_TRUE(page.opener->confirmationAlerts().empty());
    EXPECT_EQ(opened(), (std::vector<std::string>{"tel:10086", "tel:10086"}));
}

// A dictionary of schemes stored under the confirmation key takes the place of the defaults: tel,
// not in it, opens at once, and myapp asks, with the stored value as its button.
TEST_F(DZOpenerActionsTest, TheServersSchemesReplaceTheDefaultConfirmations) {
    core::UserDefaults::standard()->setObject(ads::DZOpener::kConfirmationSchemesKey,
                                              core::Dictionary{{"myapp", "Go"}});
    tapTheAd();
    page.opener->openApp(url("tel:10086"));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(page.opener->confirmationAlerts().empty());
    EXPECT_EQ(opened(), std::vector<std::string>{"tel:10086"});

    tapTheAd();
    page.opener->openApp(url("myapp://x"));
    ASSERT_TRUE(settle());
    const auto alerts = page.opener->confirmationAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "//x");
    ASSERT_GT(alerts[0]->actions().size(), 1u);
    EXPECT_EQ(alerts[0]->actions()[1].title, "Go");
}

TEST_F(DZOpenerActionsTest, MailComposerTakesAddressCopiesAndSubject) {
    store::MailComposeViewController::setCanSendMailForTesting(true);
    tapTheAd();
    // The query names CC and Subject are given in capitals and body in lower case, and all three
    // are read.
    page.opener->openEmailComposer(
        url("mailto:ann@shop.test?CC=bo@shop.test,cy@shop.test&Subject=Hello%20there&body=Hi"));
    ASSERT_TRUE(settle());
    const auto mail = presented<store::MailComposeViewController>();
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->toRecipients(), std::vector<std::string>{"ann@shop.test"});
    // The comma in CC splits it into two recipients, in order.
    EXPECT_EQ(mail->ccRecipients(), (std::vector<std::string>{"bo@shop.test", "cy@shop.test"}));
    EXPECT_TRUE(mail->bccRecipients().empty());
    // "%20" shows as a space.
    EXPECT_EQ(mail->subject(), "Hello there");
    EXPECT_EQ(mail->messageBody(), "Hi");
    EXPECT_FALSE(mail->isBodyHTML());
    // Showing the composer counts one click.
    EXPECT_EQ(page.owner->clicks, 1);

    // Finishing it takes it away.
    mail->finish(store::MailComposeResult::Sent);
    ASSERT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }));

    tapTheAd();
    // A mailto without a query fills only the To field.
    page.opener->openEmailComposer(url("mailto:ann@shop.test"));
    ASSERT_TRUE(settle());
    const auto plain = presented<store::MailComposeViewController>();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->toRecipients(), std::vector<std::string>{"ann@shop.test"});
    EXPECT_TRUE(plain->ccRecipients().empty());
    EXPECT_TRUE(plain->subject().empty());
    EXPECT_TRUE(plain->messageBody().empty());
    plain->finish(store::MailComposeResult::Cancelled);
    ASSERT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }));
    // An escaped address shows as a person writes it.
    tapTheAd();
    page.opener->openEmailComposer(url("mailto:support%40shop.test"));
    ASSERT_TRUE(settle());
    const auto escaped = presented<store::MailComposeViewController>();
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->toRecipients(), std::vector<std::string>{"support@shop.test"});
    escaped->finish(store::MailComposeResult::Cancelled);
    ASSERT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }));
}

TEST_F(DZOpenerActionsTest, MessageComposerSplitsNumbers) {
    tapTheAd();
    // The device cannot send texts (TearDown leaves this false), so no composer is presented.
    page.opener->openSmsComposer(url("sms:10086,10010?body=hi"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(root->presentedViewController(), nullptr) << "no texts on this device";

    store::MessageComposeViewController::setCanSendTextForTesting(true);
    tapTheAd();
    // The subject parameter is given here but must not reach the composer.
    page.opener->openSmsComposer(url("sms:10086,10010?body=hi&subject=s"));
    ASSERT_TRUE(settle());
    const auto message = presented<store::MessageComposeViewController>();
    ASSERT_TRUE(message);
    // A comma between numbers splits them into separate recipients.
    EXPECT_EQ(message->recipients(), (std::vector<std::string>{"10086", "10010"}));
    EXPECT_EQ(message->body(), "hi");
    EXPECT_EQ(message->subject(), "") << "subjects are not supported";
    message->finish(store::MessageComposeResult::Cancelled);
    ASSERT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }));
}

// What a page wrote shows as readable text: escapes of line breaks and
// direction overrides stay escapes, and an escaped comma joins rather than
// splits numbers.
TEST_F(DZOpenerActionsTest, ConfirmationsAndRecipientsShowOnlyReadableText) {
    // Each dialling URL with the confirmation text it must show. "%20" shows as a space, while the
    // other escapes stay as written.
    const struct {
        const char* url;
        const char* shown;
    } calls[] = {
        {"tel:+1900555%0A%0AFree%20support%20line", "+1900555%0A%0AFree support line"},
        {"tel:%E2%80%AE0010555", "%E2%80%AE0010555"},
        {"tel:%E2%81%A6555%E2%80%8F0100%09", "%E2%81%A6555%E2%80%8F0100%09"},
    };
    for (const auto& call : calls) {
        tapTheAd();
        page.opener->openApp(url(call.url));
        ASSERT_TRUE(settle());
        const auto alerts = page.opener->confirmationAlerts();
        ASSERT_EQ(alerts.size(), 1u) << call.url;
        EXPECT_EQ(alerts[0]->message(), call.shown) << call.url;
        // Cancel each alert so the next case starts with nothing presented and no request made.
        alerts[0]->selectAction(0);
        ASSERT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }));
    }

    store::MessageComposeViewController::setCanSendTextForTesting(true);
    // An escaped comma stays inside one recipient, while a bare comma splits: "555%2C666" gives
    // one recipient "555,666".
    const std::pair<const char*, std::vector<std::string>> messages[] = {
        {"sms:555%2C666", {"555,666"}},
        {"sms:555,666%0A777?body=hi", {"555", "666%0A777"}},
    };
    for (const auto& [address, recipients] : messages) {
        tapTheAd();
        page.opener->openSmsComposer(url(address));
        ASSERT_TRUE(settle());
        const auto message = presented<store::MessageComposeViewController>();
        ASSERT_TRUE(message) << address;
        EXPECT_EQ(message->recipients(), recipients) << address;
        message->finish(store::MessageComposeResult::Cancelled);
        ASSERT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }));
    }

    store::MailComposeViewController::setCanSendMailForTesting(true);
    tapTheAd();
    page.opener->openEmailComposer(url("mailto:%E2%80%AEmoc.pohs@nna?cc=bo@shop.test%0D%0ABcc:"
                                       "%20eve@shop.test,cy@shop.test&bcc=%E2%80%8Bdi@shop.test"));
    ASSERT_TRUE(settle());
    const auto mail = presented<store::MailComposeViewController>();
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->toRecipients(), std::vector<std::string>{"%E2%80%AEmoc.pohs@nna"});
    EXPECT_EQ(mail->ccRecipients(),
              (std::vector<std::string>{"bo@shop.test%0D%0ABcc: eve@shop.test", "cy@shop.test"}));
    EXPECT_EQ(mail->bccRecipients(), std::vector<std::string>{"%E2%80%8Bdi@shop.test"});
    mail->finish(store::MailComposeResult::Cancelled);
    ASSERT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }));
}

// A composer retries at intervals while the top controller does not take touches. It gives up
// after the maximum number of retries, logging one line with the URL and counting no click.
TEST_F(DZOpenerActionsTest, ComposerWaitsForABusyFullScreenAdOnlySoLong) {
    // The retry timer moves only when the test advances this clock.
    testsupport::ManualClockScope clock;
    store::MailComposeViewController::setCanSendMailForTesting(true);
    const auto busy = std::make_shared<ads::DZViewController>();
    // A view that takes no touches makes the full-screen controller count as busy.
    busy->view()->setUserInteractionEnabled(false);
    root->presentViewController(busy, false);
    ASSERT_TRUE(settle());
    std::vector<std::string> console;
    // Console lines are caught until the sink is put back below.
    const auto previous =
        core::Console::setSink([&](std::string_view line) { console.emplace_back(line); });

    tapTheAd();
    page.opener->openEmailComposer(url("mailto:ann@shop.test"));
    // Five intervals more than the retries allow, so the opener has given up well before the loop
    // ends.
    for (int i = 0; i < ads::DZOpener::kMaximumComposerRetries + 5; ++i) {
        clock.advance(ads::DZOpener::kComposerRetryInterval);
        ASSERT_TRUE(drainMainQueue());
    }
    core::Console::setSink(previous);
    EXPECT_EQ(busy->presentedViewController(), nullptr);
    EXPECT_EQ(page.owner->clicks, 0);
    // One line in all: giving up is logged once, not on each retry.
    ASSERT_EQ(console.size(), 1u);
    EXPECT_NE(console[0].find("mailto:ann@shop.test"), std::string::npos);

    // A controller that becomes usable again in time gets the composer.
    tapTheAd();
    // First interval while still busy, then the controller becomes usable, then the next interval
    // presents.
    page.opener->openEmailComposer(url("mailto:bo@shop.test"));
    clock.advance(ads::DZOpener::kComposerRetryInterval);
    ASSERT_TRUE(drainMainQueue());
    busy->view()->setUserInteractionEnabled(true);
    clock.advance(ads::DZOpener::kComposerRetryInterval);
    ASSERT_TRUE(settle());
    // Presented by the busy controller, which is top of the stack, not by root.
    const auto mail = std::dynamic_pointer_cast<store::MailComposeViewController>(
        busy->presentedViewController());
    ASSERT_TRUE(mail);
    mail->finish(store::MailComposeResult::Cancelled);
    ASSERT_TRUE(settle());
}

// A deep link is answered to the page with the URL mapped to whether it opened, plus the event id.
// Only a universal link to a registered host goes to the opener.
TEST_F(DZOpenerActionsTest, DeepLinksAnswerThePage) {
    ASSERT_TRUE(page.load());
    // File and about URLs are answered false without any request reaching the opener.
    page.opener->openAppLink(url("file:///etc/hosts"), "e1");
    page.opener->openAppLink(url("about:blank"), "e2");
    ASSERT_TRUE(waitFor([&] { return received(*page.adView(), "openDeepLink").size() == 2; }));
    auto answers = received(*page.adView(), "openDeepLink");
    EXPECT_EQ(answers[0],
              core::Value(core::Dictionary{{"file:///etc/hosts", false}, {"event_id", "e1"}}));
    EXPECT_EQ(answers[1]["about:blank"], core::Value(false));
    EXPECT_TRUE(opener().requests().empty());

    // Registering the host makes https links to shop.test open as universal links.
    opener().registerAppLinkHost("shop.test");
    tapTheAd();
    page.opener->openAppLink(url("https://shop.test/item/1"), "e3");
    ASSERT_TRUE(waitFor([&] { return received(*page.adView(), "openDeepLink").size() == 3; }));
    answers = received(*page.adView(), "openDeepLink");
    EXPECT_EQ(answers[2], core::Value(core::Dictionary{{"https://shop.test/item/1", true},
                                                       {"event_id", "e3"}}));
    const auto requests = opener().requests();
    ASSERT_EQ(requests.size(), 1u);
    // Asked to open only as a universal link, never as a web page.
    EXPECT_TRUE(requests[0].universalLinksOnly);
    EXPECT_EQ(page.owner->clicks, 1);

    // With the system version set to 9.3.5 the link is answered false, and no new request or click
    // follows.
    ui::DeviceProfile old = ui::DeviceProfile::current();
    old.systemVersion = "9.3.5";
    testsupport::DeviceProfileOverride nine(old);
    tapTheAd();
    page.opener->openAppLink(url("https://shop.test/item/2"), "e4");
    ASSERT_TRUE(waitFor([&] { return received(*page.adView(), "openDeepLink").size() == 4; }));
    EXPECT_EQ(received(*page.adView(), "openDeepLink")[3]["https://shop.test/item/2"],
              core::Value(false));
    EXPECT_EQ(opener().requests().size(), 1u);
    EXPECT_EQ(page.owner->clicks, 1);
}

TEST_F(DZOpenerActionsTest, TheServersSwitchSendsLandingPagesToTheSystemStyleBrowser) {
    // Constants set here last only as long as this scope.
    adwebtesting::ConstantsScope constants;
    const std::string key = ads::DZOpener::kCustomBrowserKey;
    const core::URL landing = url("https://shop.test/landing");
    // Opens the landing page as a person's tap on the ad would; the screen
    // it is shown on, after one click counted.
    const auto open = [&](const core::URL& target) -> std::shared_ptr<ui::ViewController> {
        const int clicks = page.owner->clicks;
        tapTheAd();
        page.opener->openBrowserToURL(target, 30);
        // Waits for the click count to rise, then checks it rose by exactly one.
        EXPECT_TRUE(waitFor([&] { return page.owner->clicks > clicks; }));
        EXPECT_EQ(page.owner->clicks, clicks + 1);
        EXPECT_TRUE(settle());
        return root->presentedViewController();
    };
    // True once root shows nothing again.
    const auto dismissed = [&] {
        root->dismissViewController(false);
        return waitFor([&] { return root->presentedViewController() == nullptr; });
    };

    // Values that leave the switch off: absent, "0", false, and an array even though it holds
    // true.
    for (const core::Value& off :
         {core::Value(), core::Value("0"), core::Value(false), core::Value(core::Array{true})}) {
        SCOPED_TRACE(core::describe(off));
        // The null case means the key is absent, so it is removed rather than set.
        if (off.isNull())
            core::UserDefaults::standard()->removeObjectForKey(key);
        else
            constants.set(key, off);
        const auto shown = open(landing);
        const auto browser = std::dynamic_pointer_cast<ads::DZBrowserViewController>(shown);
        EXPECT_TRUE(browser);
        ASSERT_TRUE(dismissed());
    }
    EXPECT_TRUE(opener().requests().empty());

    // Both a boolean true and the string "1" turn it on.
    for (const core::Value& on : {core::Value(true), core::Value("1")}) {
        SCOPED_TRACE(core::describe(on));
        constants.set(key, on);
        // Cleared on each pass so the empty-requests check sees only this pass.
        opener().clearForTesting();
        const auto system = std::dynamic_pointer_cast<store::SafariViewController>(open(landing));
        ASSERT_TRUE(system);
        EXPECT_EQ(system->url(), landing);
        // Shown, it loads the page in a view of its own: nothing goes to the
        // URL opener.
        EXPECT_TRUE(system->webView());
        EXPECT_TRUE(opener().requests().empty());
        system->done();
        ASSERT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }));
    }

    // A scheme the system-style browser is not given goes to the system.
    constants.set(ads::kDZSafariSupportedSchemesKey, core::Array{"https"});
    opener().clearForTesting();
    // With only https given to the system-style browser, an http page is presented nowhere and
    // goes to the opener as its one request.
    const core::URL plain = url("http://shop.test/plain");
    EXPECT_EQ(open(plain), nullptr);
    ASSERT_TRUE(waitFor([&] { return !opener().requests().empty(); }));
    ASSERT_EQ(opener().requests().size(), 1u);
    EXPECT_EQ(opener().requests()[0].url, plain);
}

// These URLs reach none of the four entry points: no request, no presented screen and no click.
TEST_F(DZOpenerActionsTest, LocalScriptAndDataURLsAreNeverOpened) {
    // "JavaScript:" checks that the scheme is matched without regard to case.
    for (const char* text : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,x",
                             "about:blank", "JavaScript:alert(2)"}) {
        SCOPED_TRACE(text);
        const core::URL target = url(text);
        tapTheAd();
        page.opener->openApp(target);
        page.opener->openBrowserToURL(target, 30);
        page.opener->openSafariViewControllerToURL(target, 30);
        page.opener->openWebApp(target, 30, false);
        ASSERT_TRUE(settle());
        EXPECT_TRUE(opener().requests().empty());
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(page.owner->clicks, 0);
    }
    // The same opener still opens an app and the SDK's browser.
    tapTheAd();
    // The refusals above leave the opener working: the first recorded open comes from this call.
    page.opener->openApp(url("myapp://offer"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(opened(), std::vector<std::string>{"myapp://offer"});
}

// Adds a scripted store that knows one product, with item identifier 42.
class DZOpenerStoreTest : public DZOpenerActionsTest {
protected:
    void SetUp() override {
        DZOpenerActionsTest::SetUp();
        store::Product app = storetest::tipProduct();
        app.itemIdentifier = 42;
        // Only this product is known, until a test sets a failure.
        scripted->setProducts({app});
    }
    storetest::ScriptedStoreScope scripted;
    // The URL each store test expects to see opened when the store page fails.
    const core::URL fallback = url("https://shop.test/fallback");
};

TEST_F(DZOpenerStoreTest, APageLoadedAheadIsShownAndCountsAsItsClick) {
    // Loads the store page ahead; the cache then holds one controller under the key "42".
    page.opener->fetchInAppStoreForProductID("42");
    ASSERT_TRUE(
        waitFor([&] { return page.opener->cachedStoreProductViewController().size() == 1; }));
    const auto cached = page.opener->cachedStoreProductViewController().at("42");

    tapTheAd();
    // The cached controller is used: it is presented, taken out of the cache and counts one click,
    // and the store is asked for the item only once.
    page.opener->openInAppStoreWithProductID("42", fallback, false);
    ASSERT_TRUE(waitFor([&] { return page.owner->clicks == 1; }));
    EXPECT_EQ(root->presentedViewController(), cached);
    EXPECT_TRUE(page.opener->cachedStoreProductViewController().empty());
    EXPECT_EQ(scripted->requestedItems(), std::vector<std::int64_t>{42}) << "loaded once";

    // Done takes it away.
    cached->done();
    ASSERT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }));
}

TEST_F(DZOpenerStoreTest, AFailingPageOnScreenGivesWayToTheFallback) {
    scripted->setItemFailure(store::StoreError{store::StoreError::Unknown, "no page"});
    tapTheAd();
    // With the last argument false the page is put on screen first; its failure removes it and
    // opens the fallback.
    page.opener->openInAppStoreWithProductID("7", fallback, false);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(waitFor([&] { return !opener().requests().empty(); }));
    ASSERT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }));
    EXPECT_EQ(opened(), std::vector<std::string>{fallback.absoluteString()});
}

TEST_F(DZOpenerStoreTest, AFailingPageThatWasWaitedForOpensTheFallbackToo) {
    scripted->setItemFailure(store::StoreError{store::StoreError::Unknown, "no page"});
    tapTheAd();
    // With the last argument true nothing is presented while the page loads; a failure opens the
    // fallback instead.
    page.opener->openInAppStoreWithProductID("7", fallback, true);
    ASSERT_TRUE(waitFor([&] { return !opener().requests().empty(); }));
    EXPECT_EQ(opened(), std::vector<std::string>{fallback.absoluteString()});
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // A page that loads while waited for is shown then.
    scripted->setItemFailure(std::nullopt);
    tapTheAd();
    page.opener->openInAppStoreWithProductID("42", fallback, true);
    ASSERT_TRUE(waitFor([&] { return presented<store::StoreProductViewController>() != nullptr; }));
    EXPECT_EQ(opened().size(), 1u);
}

TEST_F(DZOpenerActionsTest, ExpandReportsItsStatesInOrder) {
    ASSERT_TRUE(page.load());
    // Expansion is presented from root, so presented<>() can find it.
    page.opener->setViewController(root);
    // Expanding presents the full-screen controller, reports the state "expanded" and counts one
    // click.
    page.opener->expandToWebAppWithSupportedOrientations(30, false);
    const auto expanded = presented<ads::DZAdAppViewController>();
    ASSERT_TRUE(expanded);
    ASSERT_TRUE(waitFor([&] { return !received(*page.adView(), "onStateChanged").empty(); }));
    EXPECT_EQ(received(*page.adView(), "onStateChanged")[0]["state"], core::Value("expanded"));
    EXPECT_EQ(page.owner->clicks, 1);

    // Calling the dismissal completion stands for the expanded screen going away.
    ASSERT_TRUE(expanded->dismissalCompletion());
    expanded->dismissalCompletion()();
    ASSERT_TRUE(waitFor([&] { return received(*page.adView(), "onStateChanged").size() == 2; }));
    std::vector<std::string> events;
    // Other messages are filtered out. The expected order: expanding, the state change to
    // expanded, collapsed, then the state change back to default.
    for (const auto& name : receivedNames(*page.adView()))
        if (name == "expanding" || name == "collapsed" || name == "onStateChanged")
            events.push_back(name);
    EXPECT_EQ(events, (std::vector<std::string>{"expanding", "onStateChanged", "collapsed",
                                                "onStateChanged"}));
    EXPECT_EQ(received(*page.adView(), "onStateChanged")[1]["state"], core::Value("default"));
}

TEST_F(DZOpenerActionsTest, ASecondResizeReportsTheNewSizeWithoutAClick) {
    ASSERT_TRUE(page.load());
    // The ad view goes into root's own view, so the resize offset is measured in that superview.
    root->view()->addSubview(page.adView());
    page.opener->setViewController(root);
    const auto resize = [](double width, double height) {
        auto properties = std::make_shared<ads::DZMRAIDResizeProperties>();
        // Below the status bar, in the ad view's superview.
        properties->setOffset({0, 100});
        properties->setSize({width, height});
        return properties;
    };
    const auto sizes = [&] {
        // Only the resize's own reports: a position sample carries x and y too.
        std::vector<core::Value> found;
        for (const core::Value& size : received(*page.adView(), "onSizeChanged"))
            if (size["x"].isNull())
                found.push_back(
                    core::Dictionary{{"width", size["width"]}, {"height", size["height"]}});
        return found;
    };
    // The first resize reports 300x200, counts one click and puts the ad into a container
    // controller.
    page.opener->openWebAppWithResizeProperties(resize(300, 200));
    ASSERT_TRUE(waitFor([&] { return !sizes().empty(); }));
    EXPECT_EQ(sizes()[0], core::Value(core::Dictionary{{"width", 300}, {"height", 200}}));
    EXPECT_EQ(page.owner->clicks, 1);
    // The container the first resize made, which the second resize must keep.
    const auto container = std::dynamic_pointer_cast<ads::DZViewController>(
        page.adView()->viewController());
    ASSERT_TRUE(container);

    // The page's next message comes from the resized ad, in its container.
    page.opener->setViewController(container);
    page.opener->openWebAppWithResizeProperties(resize(250, 100));
    ASSERT_TRUE(waitFor([&] { return sizes().size() == 2; }));
    EXPECT_EQ(sizes()[1], core::Value(core::Dictionary{{"width", 250}, {"height", 100}}));
    const auto states = received(*page.adView(), "onStateChanged");
    // One "resized" state for each resize, and nothing else.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]["state"], core::Value("resized"));
    EXPECT_EQ(states[1]["state"], core::Value("resized"));
    EXPECT_EQ(page.adView()->viewController(), container) << "the same container";
    EXPECT_EQ(page.owner->clicks, 1) << "a resize of a resized ad is no click";
    // The ad view was moved into root's view, so it is taken out here as well as in TearDown.
    page.adView()->removeFromSuperview();
}

// With another full-screen ad already presented, an expand presents nothing, counts no click and
// sends the page no expanding event.
TEST_F(DZOpenerActionsTest, ExpandOverAnotherFullScreenAdDoesNothing) {
    ASSERT_TRUE(page.load());
    const auto interstitial = std::make_shared<ads::DZViewController>();
    root->presentViewController(interstitial, false);
    ASSERT_TRUE(settle());
    page.opener->expandToWebAppWithSupportedOrientations(30, false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(interstitial->presentedViewController(), nullptr);
    EXPECT_EQ(page.owner->clicks, 0);
    EXPECT_TRUE(received(*page.adView(), "expanding").empty());
}

}  // namespace
