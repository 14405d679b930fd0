# Values shared with the backend. The defaults are made-up values of the required
# forms and point at the stand-in backend on 127.0.0.1; a release build sets its own.

set(NORVAK_NODE_CHECK_URL "http://127.0.0.1:8006/sysadmin/useradmin/netchecknorvak02.php" CACHE STRING "Full URL of the node check on the primary check host")
set(NORVAK_FALLBACK_HOST "127.0.0.1:8005" CACHE STRING "host:port of the fallback backend host")
set(NORVAK_ACCOUNT_HOST "127.0.0.1:8000" CACHE STRING "host:port of the account operations before a login")
set(NORVAK_LOGIN_BANNER_HOST "127.0.0.1:8006" CACHE STRING "host:port of the login window's banner page")
set(NORVAK_NOTICE_BANNER_HOST "127.0.0.1:8006" CACHE STRING "host:port of the notice page beside the login window")
set(NORVAK_WEB_SITE "https://127.0.0.1" CACHE STRING "Base address of the public web site")

set(NORVAK_USER_SALT "qmzr" CACHE STRING "4 lower-case letters")
set(NORVAK_PASSWORD_SALT "lkvte" CACHE STRING "5 lower-case letters")
set(NORVAK_KEY_SALT_A "wbnqosa" CACHE STRING "7 lower-case letters")
set(NORVAK_KEY_SALT_B "hjyxdfe" CACHE STRING "7 lower-case letters")
set(NORVAK_CHECK_SALT "517" CACHE STRING "3 decimal digits")

set(NORVAK_STATUS_TOKEN_A "3f9a0c2d7e1b4a6f8c5d2e9b0a7f3c1d" CACHE STRING "32 lower-case hex: too many computers")
set(NORVAK_STATUS_TOKEN_B "b81e6d4c2a9f07e35d1c8b6a4f2e0d9c" CACHE STRING "32 lower-case hex: account expired")
set(NORVAK_STATUS_TOKEN_C "5c0d7a3e9b2f6148e0a7c5d3b1f9e2a4" CACHE STRING "32 lower-case hex: time used up")
set(NORVAK_CONNECT_TOKEN_A "k4m8q2w6e0r3t7y1u5i9o2p6a4s8d0f3" CACHE STRING "32 letters/digits: dial with own account")
set(NORVAK_CONNECT_SEPARATOR_B "z7x3c9v1b5n8m2l6j0h4g7f1d5s9a3q8" CACHE STRING "32 letters/digits: name, B, password")
set(NORVAK_CONNECT_SEPARATOR_C "p0o9i8u7y6t5r4e3w2q1a0s9d8f7g6h5" CACHE STRING "32 letters/digits: text, C, name")

# Scramble scheme of the line address: one swap length per pass (swap, then Base64 decode).
set(NORVAK_ADDRESS_SWAP_LENGTHS "3;5;2" CACHE STRING "Swap length of each address pass")
# Scramble scheme of the dial password: plain decodes first, then swap passes; before the
# swap of pass NORVAK_PASSWORD_DROP_PASS (1-based) NORVAK_PASSWORD_DROP_COUNT leading
# characters are removed.
set(NORVAK_PASSWORD_PLAIN_DECODES "2" CACHE STRING "Base64 decodes before the swap passes")
set(NORVAK_PASSWORD_SWAP_LENGTHS "4;3" CACHE STRING "Swap length of each password pass")
set(NORVAK_PASSWORD_DROP_PASS "2" CACHE STRING "Swap pass (1-based) before which characters are removed")
set(NORVAK_PASSWORD_DROP_COUNT "3" CACHE STRING "Characters removed before that pass")

set(NORVAK_REPLY_CODEPAGE "GB18030" CACHE STRING "Code page of reply bodies and downloaded documents")

string(REPLACE ";" ", " NORVAK_ADDRESS_SWAP_LENGTHS_LIST "${NORVAK_ADDRESS_SWAP_LENGTHS}")
string(REPLACE ";" ", " NORVAK_PASSWORD_SWAP_LENGTHS_LIST "${NORVAK_PASSWORD_SWAP_LENGTHS}")

set(NORVAK_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${NORVAK_GENERATED_DIR}/build_settings.h @ONLY)

add_library(norvak_build_settings INTERFACE)
target_include_directories(norvak_build_settings INTERFACE ${NORVAK_GENERATED_DIR})
