// The speaking view: its sentences, its files, its commands' states and the free take.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QTextBlock>
#include <QTextEdit>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/fault_support.h"
#include "common/test_support.h"
#include "core/command_ids.h"
#include "platform/audio_devices.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "practice/speech_fixture.h"
#include "practice/speech_sentences.h"

using speechtest::Line;
using speechtest::SpeechTest;

namespace {

// The tables of a result side by side: entry i of each belongs to sentence i. Translations are
// left out because Build checks their count itself.
struct Built {
  std::vector<std::string> texts;
  std::vector<int> starts, ends;
};

// Splits the lines into the three parallel tables the builders read and runs one of the two
// builders without a view or frame. The times are in milliseconds.
Built Build(const std::vector<Line>& lines, bool merged, int margin = 50, int offset = 0) {
  std::vector<std::string> f, c;
  std::vector<SubtitleLine> t;
  for (const auto& l : lines) {
    f.push_back(l.foreign);
    c.push_back(l.chinese);
    SubtitleLine s;
    s.starttime = l.start;
    s.endtime = l.end;
    t.push_back(s);
  }
  // The input holds pointers to the local tables, so these must outlive the builder call; the
  // result is copied out before they go.
  SpeechSentenceInput in{&f, &c, &t, margin, offset};
  SpeechSentences s = merged ? BuildMergedSpeechSentences(in) : BuildLineSpeechSentences(in);
  // Checked here so that every case proves there is one translation per sentence, even where it
  // expects none at all.
  EXPECT_EQ(s.translations.size(), s.texts.size());
  return {s.texts, s.startTimes, s.endTimes};
}

std::string Chars(int n, char c = 'a') { return std::string(n, c); }

}  // namespace

// Lines are joined, each with a space before it, until an end mark or the length closes the
// sentence. The line that meets the length limit is still taken in: 29 and 30 letters with their
// spaces make 30 + 31 = 61, so the following 25-letter line joins and ends the sentence. Lines
// left over without an end, like "and" in the first case, give no sentence.
TEST(SpeechSentences, MergedByPunctuationAndLength) {
  // The lengths are picked around the limits: 25 is longer than 20 and 10 is not, while two lines
  // of 40 with their spaces make 82 and so pass 80.
  const std::string s40 = Chars(40), s25 = Chars(25), s10 = Chars(10);
  // A sentence starts 250 ms before its first line and ends 250 ms after its last. A start is not
  // held at zero: a first line at 0 gives -250. In the case of the Chinese line, 31 characters
  // count as 62 bytes, 63 with the space, which passes 60; counted as characters they would not,
  // and the next line would not end the sentence.
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::vector<std::string> texts;
    std::vector<int> starts, ends;
  } cases[] = {
      {"comma, full stop, open end",
       {{1000, 2000, "Well,", "好"}, {2100, 3000, "go on.", "继续"}, {3100, 4000, "and", "和"}},
       {" Well, go on."},
       {1000 - 250},
       {3000 + 250}},
      {"each end mark", {{0, 1, "a!", ""}, {2, 3, "b?", ""}, {4, 5, "say \"c\"", ""}}, {" a!", " b?", " say \"c\""},
       {-250, -248, -246}, {251, 253, 255}},
      // 61 accumulated bytes (two lines with their spaces) end the sentence when the next
      // line is longer than 20; 60 do not.
      {"past 60 and a long next line",
       {{0, 1, Chars(29), ""}, {2, 3, Chars(30), ""}, {4, 5, s25, ""}, {6, 7, s25 + ".", ""}},
       {" " + Chars(29) + " " + Chars(30) + " " + s25, " " + s25 + "."}, {-250, 6 - 250}, {5 + 250, 7 + 250}},
      {"60 only", {{0, 1, Chars(29), ""}, {2, 3, Chars(29), ""}, {4, 5, s25, ""}, {6, 7, "x.", ""}},
       {" " + Chars(29) + " " + Chars(29) + " " + s25 + " x."}, {-250}, {7 + 250}},
      {"past 60, short next line", {{0, 1, s40, ""}, {2, 3, s40, ""}, {4, 5, s10, ""}, {6, 7, "end.", ""}},
       {" " + s40 + " " + s40 + " " + s10, " end."}, {-250, 6 - 250}, {5 + 250, 7 + 250}},
      {"past 80 whatever follows", {{0, 1, s40, ""}, {2, 3, s40, ""}, {4, 5, "b", ""}, {6, 7, "c", ""}},
       {" " + s40 + " " + s40 + " b"}, {-250}, {5 + 250}},
      // Chinese characters count two bytes each, as the length rules always counted them.
      {"bytes, not characters",
       {{0, 1, "甲乙丙丁戊己庚辛壬癸甲乙丙丁戊己庚辛壬癸甲乙丙丁戊己庚辛壬癸甲", ""}, {2, 3, s25, ""},
        {4, 5, s25 + ".", ""}},
       {" 甲乙丙丁戊己庚辛壬癸甲乙丙丁戊己庚辛壬癸甲乙丙丁戊己庚辛壬癸甲 " + s25, " " + s25 + "."}, {-250, 4 - 250},
       {3 + 250, 5 + 250}},
      {"an empty line ends nothing", {{0, 1, "", ""}, {2, 3, "\n", ""}, {4, 5, "ok.", ""}}, {"   ok."}, {-250}, {5 + 250}},
      {"line breaks removed", {{0, 1, "two\nlines.", ""}}, {" twolines."}, {-250}, {251}},
      {"nothing", {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases run with the default margin of 50 and no offset, on which their expected times
    // rest.
    Built b = Build(c.lines, true);
    EXPECT_EQ(b.texts, c.texts);
    EXPECT_EQ(b.starts, c.starts);
    EXPECT_EQ(b.ends, c.ends);
  }
}

// Unlike the merged form, an empty line keeps its place as a sentence of one space, so sentence i
// is still line i. With margin 50 and offset 300, the start 1000 becomes 1000 - 100 + 300 = 1200,
// while the end 2000 takes only the offset and becomes 2300.
TEST(SpeechSentences, OnePerLineWithTheLineMargins) {
  Built b = Build({{1000, 2000, "こんにちは", "你好"}, {3000, 4000, "", ""}, {5000, 6000, "また", "再"}}, false, 50, 300);
  EXPECT_EQ(b.texts, (std::vector<std::string>{" こんにちは", " ", " また"}));
  EXPECT_EQ(b.starts, (std::vector<int>{1000 - 100 + 300, 3000 - 100 + 300, 5000 - 100 + 300}));
  EXPECT_EQ(b.ends, (std::vector<int>{2300, 4300, 6300}));

  // The tables hold as many sentences as the material gives, the line table's 3000 included.
  std::vector<Line> many;
  for (int i = 0; i < 3000; ++i) many.push_back({i * 1000, i * 1000 + 900, "line " + std::to_string(i), ""});
  // Without margin and offset the last end is the line's own: 2999 * 1000 + 900 = 2999900.
  b = Build(many, false, 0, 0);
  ASSERT_EQ(b.texts.size(), 3000u);
  EXPECT_EQ(b.texts.back(), " line 2999");
  EXPECT_EQ(b.ends.back(), 2999900);
}

// "One," has no end mark and joins "two.", so four lines give three sentences and index 1 is
// "Three!". The list drops the space a sentence begins with and puts the number there; the strip
// keeps that space.
TEST_F(SpeechTest, ListShowsNumberedSentencesAndTheStripTheirTranslation) {
  SetLines({{0, 900, "One,", "一"}, {1000, 2000, "two.", "二"}, {3000, 4000, "Three!", "三"},
            {5000, 6000, "Four?", "四"}});
  view->show();
  view->BuildMergedSentences();
  qmtest::RunUntil([&] { return view->SentenceCount() == 3; }, 2000);
  ASSERT_EQ(view->SentenceCount(), 3);
  EXPECT_EQ(view->List()->toPlainText().toStdString(), "1. One, two.\n2. Three!\n3. Four?");
  view->ShowSentence(1);
  EXPECT_EQ(view->Strip()->toPlainText().toStdString(), " 三");
  // Showing a sentence also selects it in the list. Only the first nine bytes are compared, which
  // is just the length of "2. Three!".
  EXPECT_EQ(view->List()->textCursor().selectedText().toStdString().substr(0, 9), "2. Three!");
  // Hover in manual mode makes the line under the cursor current.
  theApp.m_strSpeechMode = "sentencemanu";
  QTextBlock third = view->List()->document()->findBlockByNumber(2);
  // cursorRect answers in the coordinates of the list's viewport, so its centre can stand for a
  // mouse position over that line. Blocks count from 0: block 2 shows "3. Four?" and makes
  // sentence 2 current.
  QRect r = view->List()->cursorRect(QTextCursor(third));
  view->OnListMouseMove(r.center());
  EXPECT_EQ(view->m_nCurrent, 2);
}

// The frame resizes the view while another tab shows it hidden (the player pane goes away on
// the vocabulary tab): back on this tab, the strip and the progress bar span it as the list does.
TEST_F(SpeechTest, TheStripAndProgressFollowAResizeMadeWhileTheViewIsHidden) {
  SetLines({{0, 900, "One.", "一"}, {1000, 2000, "Two.", "二"}});
  view->resize(700, 500);
  view->show();
  view->BuildMergedSentences();
  ASSERT_TRUE(qmtest::RunUntil([&] { return view->SentenceCount() == 2; }, 2000));
  // The strip has to be in use before the view is hidden, or its width afterwards would say
  // nothing about the layout.
  ASSERT_FALSE(view->Strip()->isHidden());
  view->hide();
  // Qt holds back the resize event of a hidden widget until it is shown again, so the children can
  // take the new width only as the view comes back.
  view->resize(1300, 600);
  view->show();
  for (QWidget* w : {static_cast<QWidget*>(view->List()), static_cast<QWidget*>(view->Strip()),
                     static_cast<QWidget*>(view->Progress())})
    EXPECT_EQ(w->width(), 1300) << w->metaObject()->className();
  // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a gap of 10 under the
  // strip in a height of 600 puts it at 589.
  EXPECT_EQ(view->Strip()->geometry().bottom(), 600 - 10 - 1);
}

// The folder "record-lessons" also holds the word "record", so a replacement over the whole path
// would lead into a folder that does not exist.
TEST_F(SpeechTest, RolePlayTakesAreNamedByTheFileNameOnly) {
  theApp.m_strRecordWav = "/srv/record-lessons/AppData/Temp/record.wav";
  EXPECT_EQ(view->RoleTakePath(7), "/srv/record-lessons/AppData/Temp/7.wav");
  EXPECT_EQ(view->RoleTakePath(0), "/srv/record-lessons/AppData/Temp/0.wav");
}

TEST_F(SpeechTest, ClearTempWavesDeletesOnlyWaveFiles) {
  // The program folder's own name holds ".wav": only the files' names count.
  std::string app = qmtest::MakeTempDir("prog.wav");
  theApp.m_strAppDir = app;
  std::string temp = app + "AppData/Temp/";
  // The names cover both sides of the rule: waves directly in the folder go, while other files
  // stay and so does a wave inside a subfolder, even one whose own name holds ".wav".
  for (const char* f : {"record.wav", "3.wav", "notes.txt", "Script/x.ass", "old.wav.d/keep.wav"})
    qmtest::WriteFile(temp + f, "x");
  view->ClearTempWaves();
  EXPECT_FALSE(platform::FileExists(temp + "record.wav"));
  EXPECT_FALSE(platform::FileExists(temp + "3.wav"));
  EXPECT_TRUE(platform::FileExists(temp + "notes.txt"));
  EXPECT_TRUE(platform::FileExists(temp + "Script/x.ass"));
  EXPECT_TRUE(platform::FileExists(temp + "old.wav.d/keep.wav"));
}

// Each row sets the view's inputs by hand and compares the state of all the commands at once.
// Replay and export need a microphone, a take file and no recording under way: "idle with a take"
// ends in 11, while "no microphone" and "auto" end in 00 although the file is there. The
// automatic, manual and selection start commands stay enabled in every row.
TEST_F(SpeechTest, CommandStatesFollowMicrophoneModeAndTake) {
  ThreeSentences();
  const unsigned ids[] = {ID_RECORD_FOLLOW, ID_SENTENCE_AUTO, ID_SENTENCE_MANUAL, ID_RECORD_SENTENCE,
                          ID_SELECT_START,  ID_ALLTEXT,       ID_ALLTEXT_FINISH,  ID_SPEECH_RESET,
                          ID_RECORD_START,  ID_RECORD_PAUSE,  ID_RECORD_STOP,     ID_RECORD_REPLAY,
                          ID_SPEECH_EXPORT};
  struct Case {
    const char* name;
    bool mic, recording, takeFile;
    const char* mode;
    // The record state, which tells a running free take from a paused one: "record" checks the
    // start command, "pause" the pause command, and the enabled commands are the same in both.
    const char* state;
    const char* enabled;  // one digit per command, in the order above
    const char* checked;
  } cases[] = {
      {"idle", true, false, false, "", "", "1111110110000", "0000000000000"},
      {"idle with a take", true, false, true, "", "", "1111110110011", "0000000000000"},
      {"no microphone", false, false, true, "", "", "0110100100000", "0000000000000"},
      {"free take", true, true, true, "DIY", "record", "0110100011100", "0000000010000"},
      {"free take paused", true, true, true, "DIY", "pause", "0110100011100", "0000000001000"},
      {"auto", true, true, true, "sentenceauto", "", "0110100100000", "1100000000000"},
      {"manual idle", true, false, false, "sentencemanu", "", "1111110100000", "1010000000000"},
      {"choosing", true, false, false, "sentenceselect", "", "1111110100000", "0001000000000"},
      {"dubbing", true, true, true, "sentenceall", "", "0110111100000", "0000010000000"},
      {"dub replay", true, false, true, "sentenceallfinish", "", "1111110100011", "0000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    theApp.m_strSpeechEnabled = c.mic ? "true" : "";
    view->m_bRecording = c.recording;
    theApp.m_strSpeechMode = c.mode;
    theApp.m_strRecordState = c.state;
    // The file outlives its row, so it is written or removed each time; otherwise a row without a
    // take would find the one before it.
    if (c.takeFile)
      qmtest::WriteFile(theApp.m_strRecordWav, "take");
    else
      platform::RemoveFile(theApp.m_strRecordWav);
    std::string enabled, checked;
    for (unsigned id : ids) {
      // A fresh CmdUI for each command, so that no enabled or checked flag carries over from the
      // last one.
      platform::CmdUI ui(id);
      ASSERT_TRUE(view->OnUpdateCommand(id, ui));
      enabled += ui.enabled ? '1' : '0';
      checked += ui.check ? '1' : '0';
    }
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_EQ(checked, c.checked);
  }
  // The flag was set by hand with no recorder behind it, so it is put back before the view is torn
  // down.
  view->m_bRecording = 0;
}

// A failed start must leave mode, record state and writer as they were, or the commands would show
// a take that does not exist. Two failures are tried: a file that cannot be made, and a device
// that does not open after the file was made.
TEST_F(SpeechTest, TakeThatCannotStartChangesNothing) {
  ThreeSentences();
  // The temporary folder is a file: no take file can be made there.
  qmtest::WriteFile(home + "blocker", "x");
  theApp.m_strRecordWav = home + "blocker/record.wav";
  view->OnRecordStart();
  EXPECT_EQ(theApp.m_strMsgText, "录音失败！");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  EXPECT_EQ(theApp.m_nMsgSeconds, 5);
  EXPECT_EQ(theApp.m_strRecordState, "");
  EXPECT_EQ(theApp.m_strSpeechMode, "");
  EXPECT_EQ(view->m_bRecording, 0);
  EXPECT_FALSE(view->HasWriter());
  view->OnRecordStop();  // nothing to close
  view->StopRecording();
  // A device that does not open: the writer made for it is closed and let go.
  theApp.m_strRecordWav = home + "AppData/Temp/record.wav";
  wavetest::UseDevices("qm_no_such_device", "null");
  // Both failures give the same text, so the first message is cleared to prove that the second was
  // given too.
  theApp.m_strMsgText.clear();
  EXPECT_FALSE(view->StartRecording(theApp.m_strRecordWav));
  EXPECT_EQ(theApp.m_strMsgText, "录音失败！");
  // StartRecording called directly shows its message for 3 seconds; through OnRecordStart above it
  // was 5.
  EXPECT_EQ(theApp.m_nMsgSeconds, 3);
  EXPECT_FALSE(view->HasWriter());
  // 44 bytes are the wave header alone: the file was made before the device failed, and no sound
  // followed.
  EXPECT_EQ(qmtest::ReadFile(theApp.m_strRecordWav).size(), 44u);
}

TEST_F(SpeechTest, NoMicrophoneIsTold) {
  // With no hook set, the answer depends on the capture device named next, so the same check fails
  // for the unknown device and passes for "null".
  platform::SetWaveInDeviceHook({});
  wavetest::UseDevices("qm_no_such_device", "null");
  EXPECT_FALSE(view->CheckMicrophone());
  EXPECT_EQ(theApp.m_strMsgText, "请接入话筒！");
  EXPECT_EQ(theApp.m_nMsgSeconds, 5);
  wavetest::UseDevices("null", "null");
  EXPECT_TRUE(view->CheckMicrophone());
}

// A reset during a free take (a change of tab, "自动" or "手动") ends it and leaves no recording
// state: "录音" is not checked and starts a new take that really records.
TEST_F(SpeechTest, ResetDuringAFreeTakeLeavesNoRecordingState) {
  ThreeSentences();
  wavetest::UseDevices("qm_filemic", "null");
  using namespace std::chrono_literals;
  // The reset has to work from both states, since a paused take still belongs to a recording that
  // was never stopped.
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "recording");
    view->OnRecordStart();
    ASSERT_EQ(theApp.m_strRecordState, "record");
    if (paused) view->OnRecordPause();
    view->ResetPractice();
    EXPECT_EQ(theApp.m_strRecordState, "");
    EXPECT_EQ(view->m_bRecording, 0);
    platform::CmdUI ui(ID_RECORD_START);
    ASSERT_TRUE(view->OnUpdateCommand(ID_RECORD_START, ui));
    EXPECT_TRUE(ui.enabled);
    EXPECT_FALSE(ui.check);
    // A start during a take answers with a message, so an empty text afterwards shows that the
    // reset really ended the old one.
    theApp.m_strMsgText.clear();
    view->OnRecordStart();
    EXPECT_EQ(theApp.m_strMsgText, "");
    EXPECT_EQ(theApp.m_strRecordState, "record");
    EXPECT_TRUE(view->HasWriter());
    // Waits for sound to reach the file instead of for a fixed time; the size check after the stop
    // then asks for more than 44 + 17640 = 17684 bytes, so a header alone would not pass.
    EXPECT_TRUE(qmtest::WaitFor([&] { return wavetest::TakeHolds(theApp.m_strRecordWav, 1); }));
    view->OnRecordStop();
    EXPECT_GT(qmtest::ReadFile(theApp.m_strRecordWav).size(), 44u + 17640);
  }
}

// Follows one take through start, pause, resume and stop, then uses its file for replay and
// export. A second start while recording and a second pause while paused only give a message and
// leave the take as it is.
TEST_F(SpeechTest, PausedFreeTakeResumesIntoTheSameFileAndStopPatchesIt) {
  ThreeSentences();
  wavetest::UseDevices("qm_filemic", "null");
  using namespace std::chrono_literals;
  view->OnRecordStart();
  ASSERT_EQ(theApp.m_strRecordState, "record");
  EXPECT_EQ(theApp.m_strSpeechMode, "DIY");
  view->OnRecordStart();
  EXPECT_EQ(theApp.m_strMsgText, "正在录音中！");
  ASSERT_TRUE(qmtest::WaitFor([&] { return wavetest::TakeHolds(theApp.m_strRecordWav, 2); }));
  view->OnRecordPause();
  EXPECT_EQ(theApp.m_strRecordState, "pause");
  view->OnRecordPause();
  EXPECT_EQ(theApp.m_strMsgText, "暂停中！");
  std::this_thread::sleep_for(100ms);
  view->OnRecordStart();
  EXPECT_EQ(theApp.m_strRecordState, "record");
  ASSERT_TRUE(qmtest::WaitFor([&] { return wavetest::TakeHolds(theApp.m_strRecordWav, 5); }));
  view->OnRecordStop();
  EXPECT_EQ(theApp.m_strRecordState, "");
  EXPECT_EQ(theApp.m_strSpeechMode, "");
  std::string b = qmtest::ReadFile(theApp.m_strRecordWav);
  // Also guards the header reads below, which index into the string without a check.
  ASSERT_GT(b.size(), 44u + 17640 * 4);
  // Reads four bytes, lowest first, as wave files store numbers. Each goes through uint8_t because
  // a plain char may be signed, and a byte such as 0xF0 would then fill the upper bits with ones.
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
  };
  // The sizes are known only once the take ends. Offset 40 holds the length of the sound and
  // offset 4 that of the file without its first 8 bytes: a file of 1044 bytes would carry 1000 and
  // 1036.
  EXPECT_EQ(u32(40), b.size() - 44);
  EXPECT_EQ(u32(4), b.size() - 8);
  // The sound must equal the microphone's ramp from its first byte on, so a piece lost, repeated
  // or filled with silence at the pause would show.
  EXPECT_TRUE(b.substr(44) == wavetest::Ramp().substr(0, b.size() - 44));

  // Replay and export: a copy of the take.
  view->OnRecordReplay();
  EXPECT_EQ(qmtest::ReadFile(theApp.m_strReplayWav), b);
  EXPECT_TRUE(second.Called("OpenFile " + theApp.m_strReplayWav));
  EXPECT_TRUE(second.Called("Play"));
  std::string exported = home + "export/mine.wave";
  platform::MakeDirectories(home + "export");
  std::string suggested;
  // The hook answers in place of the file dialog and keeps the name offered. It refers to local
  // variables, so it is taken away right after the export.
  platform::SetSaveChooserHook([&](const std::string& name) {
    suggested = name;
    return exported;
  });
  view->OnSpeechExport();
  platform::SetSaveChooserHook({});
  EXPECT_EQ(suggested, "record.wav");
  EXPECT_EQ(qmtest::ReadFile(exported), b);
  EXPECT_EQ(theApp.m_strMsgText, "保存完了！");

  // Onto a full disk: the failure is said and the learner's earlier file stays whole.
  qmtest::FullDisk disk(64 * 1024);
  const std::string earlier = disk.Folder() + "mine.wave";
  qmtest::WriteFile(earlier, "an earlier take");
  platform::SetSaveChooserHook([&](const std::string&) { return earlier; });
  ASSERT_TRUE(disk.Within([&] { view->OnSpeechExport(); }));
  platform::SetSaveChooserHook({});
  EXPECT_EQ(theApp.m_strMsgText, "保存失败！");
  // The old content is still there, so the export must not empty the target before the new copy
  // has succeeded.
  EXPECT_EQ(qmtest::ReadFile(earlier), "an earlier take");
}

// A take that cannot be written (a full disk) says so: at its start when not even the header
// fits, else when it ends.
TEST_F(SpeechTest, ATakeOnAFullDiskSaysItFailed) {
  ThreeSentences();
  wavetest::UseDevices("qm_filemic", "null");
  // On Linux this device can be opened, but every write to it fails as on a full disk, so the take
  // fails at its header.
  theApp.m_strRecordWav = "/dev/full";
  view->OnRecordStart();
  EXPECT_EQ(theApp.m_strMsgText, "录音失败！");
  EXPECT_EQ(theApp.m_strRecordState, "");

  using namespace std::chrono_literals;
  qmtest::FullDisk disk(64 * 1024);
  theApp.m_strRecordWav = disk.Folder() + "record.wav";
  // The first part left the same text, which would otherwise pass for the message expected after
  // the stop.
  theApp.m_strMsgText.clear();
  ASSERT_TRUE(disk.Within([&] {
    view->OnRecordStart();
    // The header still fits on this disk, so the take starts normally; the failed writes come
    // later and are told by the stop.
    EXPECT_EQ(theApp.m_strRecordState, "record");
    std::this_thread::sleep_for(800ms);  // far more than the disk holds
    view->OnRecordStop();
  }));
  EXPECT_EQ(theApp.m_strMsgText, "录音失败！");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
}
