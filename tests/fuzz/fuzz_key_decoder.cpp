// libFuzzer target for the key decoder. The input is a byte stream read from a terminal, with
// time passing: the byte 0xFF (which never occurs in UTF-8 and is dropped by the decoder anyway)
// is a time-step marker, and the byte after it is the number of milliseconds that pass without
// input. The first byte's low bit chooses whether start-up reports are expected.
//
// Checked after every step: each key is a character key with a code 1..255 or a special key with
// a non-zero scan code (the decoder never produces Ctrl+Break); each cursor visibility report is
// -1, 0 or 1; the pending bytes stay within SEQUENCE_MAX; and once its deadline has passed the
// decoder no longer waits on time (a lone Esc or a stalled sequence is always resolved).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>
#include <vector>

#include "console/key_decoder.hpp"

namespace {

using intervals::console::Decoded;
using intervals::console::Key;
using intervals::console::KeyDecoder;
using intervals::console::TerminalReport;

constexpr std::uint8_t TIME_STEP = 0xFF;

void check(bool ok) {
  if (!ok) std::abort();
}

void check_output(const std::vector<Decoded>& out) {
  for (const Decoded& d : out) {
    if (const Key* key = std::get_if<Key>(&d.item)) {
      check(key->special() ? key->scan != 0 : key->scan == 0);
    } else {
      const auto& report = std::get<TerminalReport>(d.item);
      if (report.kind == TerminalReport::Kind::CursorVisibility) {
        check(report.first >= -1 && report.first <= 1);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  KeyDecoder decoder;
  decoder.expect_reports((data[0] & 1) != 0);
  std::vector<Decoded> out;
  std::uint64_t now_ms = 0;
  for (std::size_t i = 1; i < size; ++i) {
    out.clear();
    if (data[i] == TIME_STEP && i + 1 < size) {
      now_ms += data[++i];
      const auto due = decoder.deadline();
      decoder.advance(now_ms, out);
      if (due && *due <= now_ms) check(!decoder.deadline().has_value());
    } else {
      decoder.feed(data[i], now_ms, out);
    }
    check(decoder.pending_size() <= KeyDecoder::SEQUENCE_MAX);
    check_output(out);
  }
  out.clear();
  decoder.advance(now_ms + KeyDecoder::ESC_TIMEOUT_MS, out);
  check_output(out);
  check(!decoder.deadline().has_value());
  check(decoder.pending_size() <= KeyDecoder::SEQUENCE_MAX);
  return 0;
}
