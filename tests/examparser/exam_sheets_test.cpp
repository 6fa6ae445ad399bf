// The exam sheets through GetTestInfo, against a fixed clock (2024-05-10 08:00:00).
#include "tests/examparser/fixture.h"

namespace {

struct Session {
  Cell number, start, end;
};

Cell At(int day, int hour, int minute) { return Cell::Date(2024, 5, day, hour, minute); }

const std::vector<Cell> kRoomHeader = {"考试场次", "考场名称", "考场地址", "监考员", "考试科目", "考生人数", "年级"};

std::vector<Cell> Room(Cell session, const std::string& invigilator = "王老师") {
  return {session, "第一考场", "教学楼101", invigilator, "语文", 40, "七年级"};
}

struct Exam {
  Cell name = "期中考试";
  Cell type = "统考";
  std::vector<Session> sessions = {{1, At(11, 9, 0), At(11, 10, 0)}, {2, At(11, 10, 30), At(11, 11, 30)}};
  std::vector<std::vector<Cell>> rooms = {Room(1), Room(2, "李老师")};
  bool infoSheet = true, roomSheet = true;
  bool sessionMarker = true, roomMarker = true, typeMarker = true;
};

class ExamSheets : public TabulonTest {
 protected:
  std::string Write(const Exam& e) {
    const std::string path = Path("exam.xlsx");
    XlsxBuilder b(path);
    if (e.infoSheet) {
      b.Sheet("考试信息").Row(1, 1, {"考试名称", e.name});
      if (e.typeMarker) b.Row(2, 1, {"考试类型", e.type});
      b.Row(4, 1, {e.sessionMarker ? "考试场次" : "场次", "开始时间", "结束时间"});
      for (size_t i = 0; i < e.sessions.size(); ++i) {
        const Session& s = e.sessions[i];
        b.Row(5 + static_cast<int>(i), 1, {s.number, s.start, s.end});
      }
    }
    if (e.roomSheet) {
      b.Sheet("监考教室信息").Row(1, 2, e.roomMarker ? kRoomHeader : std::vector<Cell>{"场次"});
      for (size_t i = 0; i < e.rooms.size(); ++i) b.Row(2 + static_cast<int>(i), 2, e.rooms[i]);
    }
    EXPECT_TRUE(b.Close());
    return path;
  }

  std::string Run(const Exam& e, std::shared_ptr<CIntlgnExlInfo>* out = nullptr) {
    std::shared_ptr<CIntlgnExlInfo> result;
    std::string error = GetTestInfo(Write(e).c_str(), result);
    if (out) *out = result;
    EXPECT_EQ(error.empty(), result != nullptr) << error;
    return error;
  }
};

}  // namespace

TEST_F(ExamSheets, ValidWorkbookGivesTheExam) {
  Exam e;
  e.rooms.push_back(Room(1, "赵老师"));
  e.rooms.push_back({});  // an empty row is skipped
  std::shared_ptr<CIntlgnExlInfo> out;
  ASSERT_EQ(Run(e, &out), "");
  const CIntlgnTestInfo& t = out->test;
  EXPECT_EQ(t.identifier, "20240510080000");
  EXPECT_EQ(t.name, "期中考试");
  EXPECT_EQ(t.type, "统考");
  EXPECT_TRUE(out->cameras.empty());
  ASSERT_EQ(t.sessions.size(), 2u);
  EXPECT_EQ(t.sessions[0].number, 1);
  EXPECT_EQ(t.sessions[0].start, "2024-05-11 09:00");
  EXPECT_EQ(t.sessions[0].end, "2024-05-11 10:00");
  ASSERT_EQ(t.sessions[0].rooms.size(), 2u);
  EXPECT_EQ(t.sessions[0].rooms[1].invigilator, "赵老师");
  ASSERT_EQ(t.sessions[1].rooms.size(), 1u);
  const CIntlgnRoom& r = t.sessions[1].rooms[0];
  EXPECT_EQ(r.invigilator, "李老师");
  EXPECT_EQ(r.session, 2);
  EXPECT_EQ(r.roomName, "第一考场");
  EXPECT_EQ(r.roomAddress, "教学楼101");
  EXPECT_EQ(r.subject, "语文");
  EXPECT_EQ(r.examinees, 40);
  EXPECT_EQ(r.grade, "七年级");
  EXPECT_TRUE(Logged(6, "[ReadTestInfo]:考试名称: 期中考试\n"));
}

TEST_F(ExamSheets, ExamInformationChecks) {
  struct Case {
    const char* what;
    void (*change)(Exam&);
    const char* message;
  } cases[] = {
      {"no sheet", [](Exam& e) { e.infoSheet = false; }, "缺失考试信息表"},
      {"empty name", [](Exam& e) { e.name = Cell(); }, "考试名称为空!"},
      {"31 characters", [](Exam& e) { e.name = std::string(31, 'n'); }, "考试名称长度不能超过30"},
      {"30 characters", [](Exam& e) { e.name = std::string(30, 'n'); }, ""},
      {"no type marker", [](Exam& e) { e.typeMarker = false; }, "未找到考试类型"},
      {"empty type", [](Exam& e) { e.type = Cell(); }, "考试类型为空!"},
      {"long type", [](Exam& e) { e.type = std::string(200, 't'); }, ""},
      {"no session marker", [](Exam& e) { e.sessionMarker = false; }, "考试场次表头异常"},
      {"no room sheet", [](Exam& e) { e.roomSheet = false; }, "无监考教室信息表"},
      {"no room marker", [](Exam& e) { e.roomMarker = false; }, "监考教室信息表表头异常"},
  };
  for (const auto& c : cases) {
    Exam e;
    c.change(e);
    EXPECT_EQ(Run(e), c.message) << c.what;
  }
  EXPECT_TRUE(Logged(3, "[CExcelHelper::ReadTestInfo] 打开\"考试信息\"表失败!请检查该表是否存在\n"));
  EXPECT_TRUE(Logged(3, "[CExcelHelper]考试名称长度不能超过30!\n"));
  EXPECT_TRUE(Logged(3, "[CExcelHelper::ReadExamMonitor] 监考教室信息表的开始行标识字不匹配!\n"));

  const std::string noName = Path("noname.xlsx");
  {
    XlsxBuilder b(noName);
    b.Sheet("考试信息").Row(1, 1, {"名称", "期中"});
  }
  std::shared_ptr<CIntlgnExlInfo> out;
  EXPECT_EQ(GetTestInfo(noName.c_str(), out), "考试信息表头无考试名称");
  EXPECT_TRUE(Logged(3, "[ReadTestInfo] 没有找到\"考试名称\"的标识\n"));
}

TEST_F(ExamSheets, SessionRules) {
  struct Case {
    const char* what;
    std::vector<Session> sessions;
    const char* message;
  } cases[] = {
      {"number with a letter", {{"1a", At(11, 9, 0), At(11, 10, 0)}}, "考试场次只能为数字!"},
      {"number beyond an int", {{"99999999999", At(11, 9, 0), At(11, 10, 0)}}, "考试场次只能为数字!"},
      {"start as text", {{1, "明天上午", At(11, 10, 0)}}, "考试开始时间格式错误!"},
      {"start before 1970", {{1, Cell::Date(1960, 1, 1, 9, 0), At(11, 10, 0)}}, "考试开始时间格式错误!"},
      {"end missing", {{1, At(11, 9, 0), Cell()}}, "考试结束时间格式错误!"},
      {"started a second ago", {{3, At(10, 7, 59), At(10, 9, 0)}}, "禁止创建已经开始或已经结束的考试!\n考试场次为:3"},
      {"starts now", {{1, At(10, 8, 0), At(10, 9, 0)}}, ""},
      {"ends before it starts", {{4, At(11, 9, 0), At(11, 8, 59)}}, "\"考试场次:4\"的结束时间异常!"},
      {"ends as it starts", {{1, At(11, 9, 0), At(11, 9, 0)}}, ""},
      {"over midnight", {{1, At(11, 23, 0), At(12, 0, 30)}}, "仅支持同一天内的一场考试!"},
      {"touching", {{1, At(11, 9, 0), At(11, 10, 0)}, {2, At(11, 10, 0), At(11, 11, 0)}}, "场次2和场次1的时间重叠!"},
      {"inside", {{1, At(11, 9, 0), At(11, 12, 0)}, {2, At(11, 10, 0), At(11, 11, 0)}}, "场次2和场次1的时间重叠!"},
      {"a minute apart", {{1, At(11, 9, 0), At(11, 10, 0)}, {2, At(11, 10, 1), At(11, 11, 0)}}, ""},
      {"empty number skips the row", {{Cell(), "x", "y"}, {1, At(11, 9, 0), At(11, 10, 0)}}, ""},
  };
  for (const auto& c : cases) {
    Exam e;
    e.sessions = c.sessions;
    e.rooms = {Room(1)};
    EXPECT_EQ(Run(e), c.message) << c.what;
  }
  // The clock moves: a second past the start is too late.
  SetNow(2024, 5, 11, 9, 0, 1);
  Exam late;
  late.rooms = {Room(1)};
  EXPECT_EQ(Run(late), "禁止创建已经开始或已经结束的考试!\n考试场次为:1");
  EXPECT_TRUE(Logged(3, "[CExcelHelper::ReadTestInfo]异常:禁止创建已经开始或已经结束的考试!\n考试场次为:1, "
                        "timeInfo:2024-05-11 09:00"));
}

TEST_F(ExamSheets, SessionsSharingANumberShareTheirRooms) {
  Exam e;
  e.sessions = {{7, At(11, 9, 0), At(11, 10, 0)}, {7, At(12, 9, 0), At(12, 10, 0)}};
  e.rooms = {Room(7)};
  std::shared_ptr<CIntlgnExlInfo> out;
  ASSERT_EQ(Run(e, &out), "");
  ASSERT_EQ(out->test.sessions.size(), 2u);
  EXPECT_EQ(out->test.sessions[0].rooms.size(), 1u);
  EXPECT_EQ(out->test.sessions[1].rooms.size(), 1u);
}

TEST_F(ExamSheets, RoomChecks) {
  const std::string inv15 = "欧阳一二三四五六七八九十一二三";  // 15 characters, 30 GBK bytes
  struct Case {
    int column;  // offset from the session column; -1 leaves the row as it is
    Cell value;
    const char* message;
  } cases[] = {
      {0, "1234567890123", "考试场次长度不能大于12!"},
      {0, "1a", "考试场次只能为数字!"},
      {0, 5, "监考教室信息子表中考试场次5不存在!"},
      {0, "999999999999", "监考教室信息子表中考试场次999999999999不存在!"},
      {3, Cell(), "监考员名称不能为空!"},
      {3, inv15 + "四", "监考员名称长度不应大于30!"},
      {3, inv15, ""},
      {1, Cell(), "王老师的考场名称不能为空!"},
      {1, std::string(31, 'r'), "王老师的考场名称长度不能大于30!"},
      {2, Cell(), "王老师的考场地址不能为空!"},
      {2, std::string(31, 'a'), "王老师的考场地址长度不能大于30!"},
      {4, Cell(), "王老师的考试科目不能为空!"},
      {4, std::string(13, 's'), "王老师的考试科目长度不能大于12!"},
      {5, Cell(), "王老师的考生人数不能为空!"},
      {5, "1234567890123", "王老师的考生人数长度不能大于12!"},
      {5, "3a", "考生人数只能为数字!"},
      {5, "99999999999", "考生人数只能为数字!"},
      {6, Cell(), "王老师的年级不能为空!"},
      {6, std::string(13, 'g'), "王老师的年级长度不能大于12!"},
  };
  for (const auto& c : cases) {
    Exam e;
    std::vector<Cell> room = Room(1);
    room[static_cast<size_t>(c.column)] = c.value;
    e.rooms = {room};
    EXPECT_EQ(Run(e), c.message) << c.message;
  }
  // A row without its session but with anything else filled is reported by its sheet row.
  Exam e;
  std::vector<Cell> orphan(7);
  orphan[6] = "七年级";
  e.rooms = {Room(1), Room(2), {}, {}, {}, orphan};  // sheet rows 2 to 7
  EXPECT_EQ(Run(e), "第7的监考场次不能为空!");
}
