// The camera sheet through GetCamInfo: records, every check's message, blank rows,
// duplicates and a table that does not start at A1.
#include "tests/examparser/fixture.h"

namespace {

const std::vector<Cell> kHeader = {"区域名字", "摄像头名称", "IP地址", "端口", "登录账号", "登录密码", "品牌", "备注"};

std::vector<Cell> GoodRow(int n) {
  return {"教学楼", "大门" + std::to_string(n), "192.168.1." + std::to_string(n), 8000, "admin", "Pass1234",
          "海康", "东侧"};
}

class CameraSheet : public TabulonTest {
 protected:
  // The header at (top, left), then the rows.
  std::string Write(const std::vector<std::vector<Cell>>& rows, int top = 1, int left = 1) {
    const std::string path = Path("cameras.xlsx");
    XlsxBuilder b(path);
    b.Sheet("说明").Set(1, 1, "区域名字");  // another sheet's marker is not this sheet's
    b.Sheet("摄像头信息").Row(top, left, kHeader);
    for (size_t i = 0; i < rows.size(); ++i) b.Row(top + 1 + static_cast<int>(i), left, rows[i]);
    EXPECT_TRUE(b.Close());
    return path;
  }

  std::string Run(const std::string& path, std::shared_ptr<CIntlgnExlInfo>* out = nullptr) {
    std::shared_ptr<CIntlgnExlInfo> result;
    std::string error = GetCamInfo(path.c_str(), result);
    if (out) *out = result;
    return error;
  }
};

}  // namespace

TEST_F(CameraSheet, ValidRowsBecomeCameras) {
  std::vector<Cell> second = GoodRow(2);
  second[7] = Cell();  // an empty remark passes
  second[0] = "北区实验楼二层东侧走廊尽头的那间教室";  // 20 characters
  std::shared_ptr<CIntlgnExlInfo> out;
  ASSERT_EQ(Run(Write({GoodRow(1), second}), &out), "");
  ASSERT_TRUE(out);
  ASSERT_EQ(out->cameras.size(), 2u);
  const CIntlgnCamInfo& a = out->cameras[0];
  EXPECT_EQ(a.areaName, "教学楼");
  EXPECT_EQ(a.cameraName, "大门1");
  EXPECT_EQ(a.ip, "192.168.1.1");
  EXPECT_EQ(a.port, "8000");  // a number cell
  EXPECT_EQ(a.account, "admin");
  EXPECT_EQ(a.password, "Pass1234");
  EXPECT_EQ(a.brand, "海康");
  EXPECT_EQ(a.remark, "东侧");
  EXPECT_EQ(out->cameras[1].remark, "");
  EXPECT_EQ(out->cameras[1].areaName, "北区实验楼二层东侧走廊尽头的那间教室");
  EXPECT_TRUE(out->test.name.empty());
  EXPECT_TRUE(LogsContain("大门1"));
  EXPECT_FALSE(LogsContain("Pass1234")) << "a camera password reached the log";
}

TEST_F(CameraSheet, EveryCheckHasItsMessage) {
  struct Case {
    int column;
    Cell value;
    const char* message;
    const char* log;
  } cases[] = {
      {0, Cell(), "摄像头区域名字为空", "[CExcelHelper]表格第2行摄像头区域名字为空!\n"},
      {0, std::string(21, 'a'), "摄像头区域名字长度不能超过20", "[CExcelHelper] 表格第2行摄像头区域名字长度超过20!\n"},
      {0, "A-1", "摄像头区域名字不允许存在特殊字符", "[CExcelHelper] 表格第2行摄像头区域名字存在特殊字符!\n"},
      {1, Cell(), "摄像头名字为空", "[CExcelHelper] 表格第2行摄像头名字为空!\n"},
      {1, std::string(21, 'b'), "摄像头名字长度不能超过20", "[CExcelHelper] 表格第2行摄像头名字长度超过20!\n"},
      {1, "门(东)", "摄像头名字不允许存在特殊字符", "[CExcelHelper] 表格第2行摄像头名字存在特殊字符!\n"},
      // Characters the 8-bit code page lacks become its question mark, which is punctuation.
      {1, "门口\U0001F3EB", "摄像头名字不允许存在特殊字符", "[CExcelHelper] 表格第2行摄像头名字存在特殊字符!\n"},
      {7, "교실", "备注信息不允许存在特殊字符", "[CExcelHelper] 表格第2行备注信息存在特殊字符!\n"},
      {2, Cell(), "摄像头IP为空", "[CExcelHelper] 表格第2行摄像头IP为空!\n"},
      {2, "192.168.100.10000.100", "摄像头IP长度不能超过20", "[CExcelHelper] 表格第2行摄像头IP长度超过20!\n"},
      {2, "192.168.1.256", "摄像头IP格式不合法", "[CExcelHelper] 表格第2行摄像头IP格式不合法!\n"},
      {3, Cell(), "摄像头端口为空", "[CExcelHelper] 表格第2行摄像头端口为空!\n"},
      {3, 123456789, "摄像头端口号长度不能超过8", "[CExcelHelper] 表格第2行摄像头端口号长度超过8!\n"},
      {3, "80a", "摄像头端口号必须为数字", "[CExcelHelper] 表格第2行摄像头端口号不为数字!\n"},
      {4, Cell(), "摄像头登陆账号为空", "[CExcelHelper] 表格第2行摄像头登陆账号为空!\n"},
      {4, std::string(21, 'c'), "摄像头登陆账号长度不能超过20", "[CExcelHelper] 表格第2行摄像头登陆账号长度超过20!\n"},
      {4, "user_1", "摄像头登陆账号不允许存在特殊字符", "[CExcelHelper] 表格第2行摄像头登陆账号存在特殊字符!\n"},
      {5, Cell(), "摄像头密码为空", "[CExcelHelper] 表格第2行摄像头密码为空!\n"},
      {5, std::string(21, 'd'), "摄像头密码长度不能超过20", "[CExcelHelper]表格第2行摄像头密码长度超过20!\n"},
      {5, "p@ss", "摄像头密码不允许存在特殊字符", "[CExcelHelper]表格第2行摄像头密码存在特殊字符!\n"},
      {6, Cell(), "摄像头品牌为空", "[CExcelHelper] 表格第2行摄像头品牌为空!\n"},
      {6, std::string(11, 'e'), "摄像头品牌长度不能超过10", "[CExcelHelper] 表格第2行摄像头品牌超长度过10!\n"},
      {6, "H.K", "摄像头品牌不允许存在特殊字符", "[CExcelHelper] 表格第2行摄像头品牌存在特殊字符!\n"},
      {7, std::string(41, 'f'), "备注信息长度不能超过40", "[CExcelHelper] 表格第2行备注信息长度超过40!\n"},
      {7, "见!", "备注信息不允许存在特殊字符", "[CExcelHelper] 表格第2行备注信息存在特殊字符!\n"},
  };
  for (const auto& c : cases) {
    std::vector<Cell> row = GoodRow(1);
    row[static_cast<size_t>(c.column)] = c.value;
    std::shared_ptr<CIntlgnExlInfo> out;
    EXPECT_EQ(Run(Write({row}), &out), std::string("表格第2行") + c.message) << c.message;
    EXPECT_FALSE(out);
    EXPECT_TRUE(Logged(3, c.log)) << c.log;
  }
  // Exactly at the limits.
  std::vector<Cell> row = GoodRow(1);
  row[6] = std::string(10, 'e');
  row[7] = std::string(40, 'f');
  row[3] = 12345678;
  EXPECT_EQ(Run(Write({row})), "");
}

TEST_F(CameraSheet, BlankRowsAreReadAndFail) {
  // A blank row inside the table, and a formatted empty row below it.
  EXPECT_EQ(Run(Write({GoodRow(1), {}, GoodRow(3)})), "表格第3行摄像头区域名字为空");
  EXPECT_EQ(Run(Write({GoodRow(1), GoodRow(2), {Cell(), Cell::Blank()}})), "表格第4行摄像头区域名字为空");
}

TEST_F(CameraSheet, RowNumbersAndTheTableAnywhereOnTheSheet) {
  // The marker at C3: rows are reported by their sheet row, and the used range's counts are
  // taken from where it starts, so every row is read.
  std::vector<Cell> bad = GoodRow(3);
  bad[1] = Cell();
  EXPECT_EQ(Run(Write({GoodRow(1), GoodRow(2), bad}, 3, 3)), "表格第6行摄像头名字为空");
  std::shared_ptr<CIntlgnExlInfo> out;
  ASSERT_EQ(Run(Write({GoodRow(1), GoodRow(2), GoodRow(3)}, 3, 3), &out), "");
  EXPECT_EQ(out->cameras.size(), 3u);
  EXPECT_EQ(out->cameras[2].cameraName, "大门3");
}

TEST_F(CameraSheet, Duplicates) {
  std::vector<Cell> sameIp = GoodRow(2);
  sameIp[2] = "192.168.1.1";
  EXPECT_EQ(Run(Write({GoodRow(1), sameIp})), "表格摄像头IP不能相同");
  EXPECT_TRUE(Logged(3, "[CExcelHelper] 存在摄像头IP相同!\n"));
  std::vector<Cell> sameName = GoodRow(2);
  sameName[1] = "大门1";
  EXPECT_EQ(Run(Write({GoodRow(1), sameName})), "表格中摄像头名字不能相同");
  EXPECT_TRUE(Logged(3, "[CExcelHelper] 存在摄像头名字相同!\n"));
  // The first pair decides: rows 1 and 2 share a name before rows 1 and 3 share an address.
  std::vector<Cell> third = GoodRow(3);
  third[2] = "192.168.1.1";
  EXPECT_EQ(Run(Write({GoodRow(1), sameName, third})), "表格中摄像头名字不能相同");
  // An address with a trailing blank is stored as read, so it is another address.
  std::vector<Cell> spaced = GoodRow(2);
  spaced[2] = "192.168.1.1 ";
  std::shared_ptr<CIntlgnExlInfo> out;
  ASSERT_EQ(Run(Write({GoodRow(1), spaced}), &out), "");
  EXPECT_EQ(out->cameras[1].ip, "192.168.1.1 ");
}

TEST_F(CameraSheet, MissingSheetMarkerAndEmptyTable) {
  std::shared_ptr<CIntlgnExlInfo> out;
  ASSERT_EQ(Run(Write({}), &out), "");
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->cameras.empty());

  const std::string noSheet = Path("nosheet.xlsx");
  {
    XlsxBuilder b(noSheet);
    b.Sheet("摄像头").Row(1, 1, kHeader);
  }
  EXPECT_EQ(Run(noSheet), "无考生表");
  EXPECT_TRUE(Logged(3, "[CExcelHelper::ReadStudentInfo] 打开摄像头信息表失败\n"));

  const std::string noMarker = Path("nomarker.xlsx");
  {
    XlsxBuilder b(noMarker);
    b.Sheet("摄像头信息").Row(1, 1, {"区域", "名称"});
  }
  EXPECT_EQ(Run(noMarker), "摄像头信息表头异常");
  EXPECT_TRUE(Logged(3, "[CExcelHelper::ReadExamMonitor] 摄像头信息表的开始行标识字不匹配!\n"));
}
