/*
 * Grabs one hot key on X11 and reports its presses. registerKey maps the virtual key to a keysym
 * and finds every keycode bearing it. It grabs each keycode on each root under four lock-modifier
 * states, and drops all of them if any grab fails; release undoes them with the same roots,
 * keycodes and NumLock mask. nativeEventFilter, installed by the constructor on Qt's own
 * connection, matches key events against roots_ and keycodes_, swallows them, and queues the
 * handler through receiver_ for real presses. A nonzero virtualKey_ marks live grabs and gates
 * both release and filtering.
 */
#include "platform/linux/desktop/x11_hot_keys.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace norvak::platform {

namespace {

// X keysyms of the table's keys.
constexpr std::uint32_t kKeysymHome = 0xff50;
constexpr std::uint32_t kKeysymEnd = 0xff57;
constexpr std::uint32_t kKeysymF1 = 0xffbe;
constexpr std::uint32_t kKeysymNumLock = 0xff7f;

// Returns 0 for a key outside the table, which registerKey reports as UnknownKey; in the F range
// the keysym is an offset from F1's, so 0x77 gives 0xffbe + 7.
std::uint32_t keysymOf(unsigned virtualKey) {
    if (virtualKey >= 0x75 && virtualKey <= 0x7B) return kKeysymF1 + (virtualKey - 0x70);
    if (virtualKey == 0x24) return kKeysymHome;
    if (virtualKey == 0x23) return kKeysymEnd;
    return 0;
}

// Modifiers that make the press a different key (Shift+F8 is not the hot key).
constexpr std::uint16_t kMeaningfulModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL |
                                               XCB_MOD_MASK_1 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 |
                                               XCB_MOD_MASK_5;

// XCB replies and keycode lists are allocated with malloc by the library and must go to std::free.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

}  // namespace

X11HotKeys::X11HotKeys() {
    // Without a QGuiApplication or off X11, connection_ stays null, no filter is installed and
    // available() is false.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    connection_ = x11->connection();
    // One root per screen; grabs, ungrabs and event matching all cover every one of them.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem;
         xcb_screen_next(&it))
        roots_.push_back(it.data->root);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeys::~X11HotKeys() {
    // Mirrors the constructor: with no connection no filter was installed and nothing was grabbed.
    if (!connection_) return;
    release();
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

std::vector<std::uint8_t> X11HotKeys::keycodesOf(std::uint32_t keysym) const {
    std::vector<std::uint8_t> codes;
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(connection_), &xcb_key_symbols_free);
    if (!symbols) return codes;
    // The list ends at XCB_NO_SYMBOL; a keysym can sit in several columns of one keycode, hence
    // the duplicate check.
    XcbReply<xcb_keycode_t> found(xcb_key_symbols_get_keycode(symbols.get(), keysym), &std::free);
    for (xcb_keycode_t* code = found.get(); code && *code != XCB_NO_SYMBOL; ++code)
        if (std::find(codes.begin(), codes.end(), *code) == codes.end()) codes.push_back(*code);
    return codes;
}

// The modifier bit that NumLock sets: the one whose keys include NumLock's keycode.
std::uint16_t X11HotKeys::numLockMask() const {
    const std::vector<std::uint8_t> numLock = keycodesOf(kKeysymNumLock);
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr),
        &std::free);
    // Falls back to Mod2 when the mapping or NumLock's keycode cannot be found.
    if (!mapping || numLock.empty()) return XCB_MOD_MASK_2;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // The mapping holds keycodes_per_modifier keycodes for each of the eight modifiers in bit
    // order, so a hit in row 4 gives 1 << 4, Mod2.
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i)
            if (std::find(numLock.begin(), numLock.end(), codes[modifier * perModifier + i]) !=
                numLock.end())
                return static_cast<std::uint16_t>(1u << modifier);
    return XCB_MOD_MASK_2;
}

std::vector<std::uint16_t> X11HotKeys::lockCombinations() const {
    // A grab matches only an exact modifier state, so the key is grabbed once per lock state: with
    // NumLock on Mod2 the list is {0, 2, 16, 18}.
    const std::uint16_t caps = XCB_MOD_MASK_LOCK;
    return {0, caps, numLock_, static_cast<std::uint16_t>(caps | numLock_)};
}

HotKeys::Result X11HotKeys::registerKey(unsigned virtualKey) {
    const std::uint32_t keysym = keysymOf(virtualKey);
    if (keysym == 0) return Result::UnknownKey;
    if (!connection_) return Result::Unavailable;
    // Registering the same key again keeps the existing grabs.
    if (virtualKey == virtualKey_) return Result::Registered;
    release();

    // Stored so that ungrab removes exactly the combinations grabbed here.
    numLock_ = numLockMask();
    const std::vector<std::uint8_t> codes = keycodesOf(keysym);
    if (codes.empty()) return Result::Unavailable;  // the keyboard has no such key
    std::vector<xcb_void_cookie_t> cookies;
    // One checked grab per root, keycode and lock state: one root and two keycodes make eight
    // requests.
    for (std::uint32_t root : roots_)
        for (std::uint8_t code : codes)
            for (std::uint16_t modifiers : lockCombinations())
                cookies.push_back(xcb_grab_key_checked(connection_, 0, root, modifiers, code,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // Set before the check so that release() on failure also removes the grabs that did succeed.
    keycodes_ = codes;
    virtualKey_ = virtualKey;
    bool taken = false;
    for (xcb_void_cookie_t cookie : cookies) {
        // xcb_request_check sends the request and waits for its outcome; a null error means that
        // grab succeeded.
        XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie), &std::free);
        if (error) taken = true;  // BadAccess: another client grabbed the key first
    }
    if (taken) {
        release();  // none of the key's grabs stays: the key is not half ours
        return Result::Taken;
    }
    return Result::Registered;
}

void X11HotKeys::ungrab() {
    for (std::uint32_t root : roots_)
        for (std::uint8_t code : keycodes_)
            for (std::uint16_t modifiers : lockCombinations())
                xcb_ungrab_key(connection_, code, root, modifiers);
    // xcb_ungrab_key only queues the request; flushing sends it now.
    xcb_flush(connection_);
}

void X11HotKeys::release() {
    // virtualKey_ 0 means nothing is grabbed, so a second release does nothing.
    if (!connection_ || virtualKey_ == 0) return;
    ungrab();
    keycodes_.clear();
    virtualKey_ = 0;
}

bool X11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (virtualKey_ == 0 || eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // Masking drops the high bit that X sets on events sent by another client with SendEvent.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Grabbed keys are reported on the root that holds the grab; other windows' and other keys'
    // events pass on to Qt.
    if (std::find(roots_.begin(), roots_.end(), key->event) == roots_.end() ||
        std::find(keycodes_.begin(), keycodes_.end(), key->detail) == keycodes_.end())
        return false;
    // Lock bits are not tested here, which matches the lock states grabbed.
    if (key->state & kMeaningfulModifiers) return false;
    if (type == XCB_KEY_RELEASE) {
        // Remembered so a press with the same keycode and time stamp right after it counts as
        // auto-repeat.
        lastReleaseTime_ = key->time;
        lastReleaseKeycode_ = key->detail;
        return true;
    }
    // Auto-repeat sends a release and a press with the same time stamp.
    if (key->detail == lastReleaseKeycode_ && key->time == lastReleaseTime_) return true;
    // Queued: the change waits in local event loops, which must not run inside Qt's
    // handling of the X event.
    QMetaObject::invokeMethod(
        &receiver_,
        [this] {
            // The handler is read when the queued call runs, so the one set last applies; nothing
            // runs while none is set.
            if (handler_) handler_();
        },
        Qt::QueuedConnection);
    // Returning true consumes the event so Qt does not deliver it as well.
    return true;
}

}  // namespace norvak::platform
