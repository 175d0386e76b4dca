// Development builds only: LARKPEN_MOCK_CAPTURE gives the web view mock
// capture devices (a microphone that plays a tone), so voice input runs on a
// machine without a microphone, such as a test display. "1" lets the app
// page's requests be granted as usual; "refuse" refuses every one, as a user
// who says no would. A release build never reads it.
#pragma once

namespace larkpen::platform {

enum class MockCapture { Off, Granted, Refused };

MockCapture mock_capture();

}  // namespace larkpen::platform
