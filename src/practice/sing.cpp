#include "practice/sing.hpp"

#include <cmath>

#include "control/end_of_program.hpp"
#include "music/constants.hpp"
#include "practice/answer_line.hpp"
#include "practice/practice.hpp"
#include "practice/sounding.hpp"

namespace intervals::practice {

namespace {

constexpr std::string_view COMPARISON_INTRO = "Listen: the right one, then yours.";
constexpr std::string_view READING_PAUSE = "p2";
constexpr std::int16_t TITLE_COLUMN = 30, SCORE_COLUMN = 60;
constexpr std::int16_t TASK_ROW = 3, NOW_ROW = 5, METER_ROW = 8, RESULT_ROW = 13, RESULT_ROWS = 4;
constexpr std::int16_t NOTICE_ROW = 25;
constexpr std::size_t NOTICE_WIDTH = 79;
constexpr std::uint8_t WITHIN_COLOUR = 0x0A;  // light green on black
// The sung pitch played back: about as long as a question's note (a half note at tempo 120).
constexpr double PLAYBACK_CLOCK_TICKS = 18.2;

std::string direction_words(Motion motion) { return motion == Motion::Down ? "down" : "up"; }

std::string cents_words(int cents) {
  if (cents == 0) return "in tune";
  return std::to_string(std::abs(cents)) + (cents < 0 ? " cents flat" : " cents sharp");
}

}  // namespace

double sounded_frequency(int note, const music::Tuning& tuning) { return note_frequency(note, tuning); }

std::string sing_task(const Question& question) {
  return "Sing " + interval_with_article(question.interval) + " " + direction_words(question.motion) +
         " from the note you hear";
}

std::string sung_right_text(const Question& question, const SingJudge& judge) {
  const std::uint64_t tenths = judge.milliseconds() / 100;
  return "Right: " + interval_with_article(question.interval) + " " + direction_words(question.motion) + " from " +
         note_name(question.first_note) + " is " + note_name(question.second_note) + "; held " +
         cents_words(judge.median_cents()) + " after " + std::to_string(tenths / 10) + "." +
         std::to_string(tenths % 10) + " s.";
}

std::string sung_wrong_text(const Question& question, const SingJudge& judge) {
  const NearestNote sung = nearest_note(judge.median_hz(), judge.a4_hz());
  return "Not held: " + interval_with_article(question.interval) + " " + direction_words(question.motion) + " from " +
         note_name(question.first_note) + " is " + note_name(question.second_note) + "; you sang " +
         (sung.name.empty() ? std::string("out of range") : sung.name) + ", " + cents_words(judge.median_cents()) +
         " of it.";
}

Singing::Singing(System& system, Waiter& waiter, const SingOptions& options, std::uint64_t seed,
                 PracticeClock& clock, AnswerLog& log, const History& history, music::VoiceInput& input)
    : StepOperations(system),
      waiter_(waiter),
      options_(options),
      seed_(seed),
      clock_(clock),
      log_(log),
      input_(input),
      series_(options.series, seed),
      schedule_(history.sung_schedule()),
      items_(askable_items(options.series)) {
  series_.start_from(history.sung_schedule(), history.now());
  system.music.set_tuning(options.series.tuning);
}

// The A the sung notes are named from: the tuning's own in equal temperament, else 440 Hz.
double Singing::a4_hz() const {
  const music::Tuning& t = options_.series.tuning;
  return t.temperament == music::Temperament::Equal ? t.a4_hz : music::DEFAULT_A4_HZ;
}

void Singing::run() {
  hide_key_line();
  const PracticeOptions& o = options_.series;
  for (int number = 1; o.count == 0 || number <= o.count; ++number) {
    Question question;
    if (o.review) {
      const std::vector<Item> due = schedule_.due_items(clock_.unix_seconds(), items_);
      if (due.empty()) break;
      question = series_.next_of(due);
    } else {
      question = series_.next();
    }
    if (ask(number, question) == Outcome::Quit) break;
  }
  show_summary();
  end_program();
}

void Singing::show_line(std::int16_t row, const std::string& text, std::uint8_t attribute) {
  locate(row, 1);
  system_.console.set_attribute(attribute);
  std::string line = text.substr(0, console::SCREEN_COLUMNS - 1);
  line.resize(console::SCREEN_COLUMNS - 1, ' ');
  print(line);
  system_.console.set_attribute(console::TEXT_ATTRIBUTE);
}

void Singing::show_screen(int number, const Question& question) {
  clear();
  print(question_header(number, options_.series.count));
  tab(TITLE_COLUMN);
  print("Sing it back");
  tab(SCORE_COLUMN);
  print(score_text(score_));
  show_line(TASK_ROW, sing_task(question), console::TEXT_ATTRIBUTE);
  show_notice();
}

void Singing::play_first_note(const Question& question) {
  show_line(NOW_ROW, "Listen.", console::TEXT_ATTRIBUTE);
  play("p4");
  step(Where{});
  const bool own_tempo = options_.series.tempo != DEFAULT_TEMPO;
  if (own_tempo) system_.music.play_music("T" + std::to_string(options_.series.tempo));
  play_sounds(system_.music, {Chord{{question.first_note}, NOTE_LENGTH, false}});
  if (own_tempo) system_.music.play_music("T" + std::to_string(DEFAULT_TEMPO));
  system_.music.wait_until_idle();
}

// Drops what was heard while the program played: listening begins a moment after now.
void Singing::listen_from_now() {
  readings_.clear();
  input_.take(readings_);
  readings_.clear();
}

void Singing::show_meter(const std::string& target_name, const SingJudge& judge) {
  const MeterLines m = meter_lines(target_name, judge, options_.utf8);
  show_line(METER_ROW, m.words, console::TEXT_ATTRIBUTE);
  const std::uint8_t bar_attribute =
      m.within ? result_attribute(options_.series.colour, true) : console::TEXT_ATTRIBUTE;
  // The bar in its colour, the brackets in the text's.
  locate(METER_ROW + 1, 1);
  print(m.bar.substr(0, BAR_COLUMN - 1));
  system_.console.set_attribute(options_.series.colour == Colour::Colours && m.within ? WITHIN_COLOUR : bar_attribute);
  print(m.bar.substr(BAR_COLUMN - 1, BAR_CELLS));
  system_.console.set_attribute(console::TEXT_ATTRIBUTE);
  print(m.bar.substr(BAR_COLUMN - 1 + BAR_CELLS));
  show_line(METER_ROW + 2, m.scale, console::TEXT_ATTRIBUTE);
}

void Singing::show_result(const std::string& text, bool right) {
  for (std::int16_t r = RESULT_ROW; r < RESULT_ROW + RESULT_ROWS; ++r) show_line(r, "", console::TEXT_ATTRIBUTE);
  locate(RESULT_ROW, 1);
  system_.console.set_attribute(result_attribute(options_.series.colour, right));
  for (const std::string& line : wrap_words(text, console::SCREEN_COLUMNS - 1)) say(line);
  system_.console.set_attribute(console::TEXT_ATTRIBUTE);
}

void Singing::show_notice() {
  input_lost_shown_ = input_.lost();
  const std::string_view text = input_lost_shown_ ? INPUT_LOST_NOTICE : std::string_view(kept_notice_);
  show_row(NOTICE_ROW, text, NOTICE_WIDTH);
}

void Singing::keep(const AnswerRecord& record) {
  const bool shown = !kept_notice_.empty();
  kept_notice_ = log_.append(answer_line(record));
  if (!kept_notice_.empty() || shown) show_notice();
}

Singing::Outcome Singing::ask(int number, const Question& question) {
  show_screen(number, question);
  const double target_hz = target_frequency(question, sounded_frequency(question.first_note, options_.series.tuning));
  const std::string target_name = note_name(question.second_note);
  for (;;) {  // once, and again after each replay of the first note
    play_first_note(question);
    listen_from_now();
    show_line(NOW_ROW, "Sing now. r: the note again, q: stop.", console::TEXT_ATTRIBUTE);
    SingJudge judge(target_hz, options_.tolerance, clock_.milliseconds() + LISTEN_AFTER_MS, a4_hz());
    show_meter(target_name, judge);
    bool replay = false;
    while (judge.verdict() == Verdict::Listening && !replay) {
      waiter_.wait_until([&] { return input_.news() || !system_.console.keys().empty(); }, WaitFor::Key);
      while (system_.console.key_waiting()) {
        const std::string key = system_.console.poll_key();
        if (key == "q" || key == "Q" || key == "\x1b" || key == "\x03") return Outcome::Quit;
        if (key == "r" || key == "R") replay = true;
      }
      input_.take(readings_);
      for (const music::HeardPitch& r : readings_) judge.feed(r);
      readings_.clear();
      judge.at(clock_.milliseconds());
      if (input_.lost() != input_lost_shown_) show_notice();
      show_meter(target_name, judge);
    }
    if (replay) continue;
    const Verdict verdict = judge.verdict();
    if (verdict == Verdict::NotSung) {
      ++not_sung_;
      show_line(NOW_ROW, "", console::TEXT_ATTRIBUTE);
      show_result(std::string(NOT_SUNG_TEXT), false);
      play(READING_PAUSE);
      return Outcome::NotSung;
    }
    const bool right = verdict == Verdict::Right;
    score_.record(question.interval, right ? question.interval : 0);
    series_.answered(question, right);
    schedule_.answered({question.interval, question.motion}, right, clock_.unix_seconds());
    const auto ms = static_cast<std::uint32_t>(std::min<std::uint64_t>(judge.milliseconds(), MAX_ANSWER_MILLISECONDS));
    const int cents = std::clamp(judge.median_cents(), -MOST_CENTS_OFF, MOST_CENTS_OFF);
    keep(AnswerRecord{clock_.unix_seconds(), question.motion, question.interval, 0, ms, AnswerMode::Sung, right, cents});
    show_line(NOW_ROW, "", console::TEXT_ATTRIBUTE);
    show_result(right ? sung_right_text(question, judge) : sung_wrong_text(question, judge), right);
    if (!right) {
      say(COMPARISON_INTRO);
      play_sounds(system_.music, question_sounds(question, Context::None));
      play_sounds(system_.music, {Chord{{question.first_note}, NOTE_LENGTH, false}});
      const double sung = judge.median_hz();
      if (sung >= music::MIN_TONE_FREQUENCY && sung < 32767) {
        step(Where{});
        system_.music.sound_tone(static_cast<std::int16_t>(std::lround(sung)), PLAYBACK_CLOCK_TICKS);
      }
    }
    play(READING_PAUSE);
    return Outcome::Answered;
  }
}

void Singing::show_summary() {
  clear();
  tab(30);
  say("SINGING SUMMARY");
  newline();
  const int answered = score_.answered();
  if (answered == 0) say("No question was sung.");
  else
    say("Score: " + std::to_string(score_.right()) + " of " + std::to_string(answered) + " held (" +
        std::to_string(percentage(score_.right(), answered)) + "%)");
  if (not_sung_ > 0) say("Not sung: " + std::to_string(not_sung_) + (not_sung_ == 1 ? " question" : " questions"));
  say("Seed: " + std::to_string(seed_) + " (--seed " + std::to_string(seed_) + " repeats this series)");
  show_notice();
}

}  // namespace intervals::practice
