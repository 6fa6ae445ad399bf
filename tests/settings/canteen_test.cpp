// The canteen staff tab and the employee dialog against the demo school's canteen routes: the
// rows with and without the canteen platform, deleting, adding and editing in both layouts,
// the photo upload and its local copy.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>

#include "CommonTools/Text.h"
#include "platform/win32/choosers.h"
#include "settings/EmployeeDialog.h"
#include "tests/settings/SettingsFixture.h"

namespace settingstest {
namespace {

using namespace DuiLib;
using Names = std::vector<std::wstring>;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Both titles are used twice: RunDialog creates the dialog window with one of them, and the
// scripts hand the same text to Script::On to name the dialog a step is for. Where the tab opens
// the dialog itself, as in the second test, its title has to equal this text too.
constexpr const wchar_t* kAdd = L"添加员工";
constexpr const wchar_t* kEdit = L"编辑员工";

// Gives the JSON of a recorded request as a value, so a test compares single members and does not
// depend on their order in the text.
Json::Value Body(const fakeplatform::Request& r) {
  Json::Value v;
  Json::Reader().parse(r.body, v);
  return v;
}

// A test first arranges the school, the server's answers and the chooser, then drives the real tab
// or dialog with a Script, and last compares three records: the message boxes, the requests in the
// server's journal and the logged events.
class CanteenTest : public SettingsPageTest {
 protected:
  // The cell texts of one column, row by row.
  Names Column(const wchar_t* name) {
    Names texts;
    auto* table = static_cast<CListUI*>(Ui().FindControl(L"EmployeeListManager"));
    // The null check is part of the loop condition, so a page without the table gives an empty
    // list and a failed comparison, not a crash.
    for (int i = 0; table && i < table->GetCount(); ++i) {
      CControlUI* c = Ui().FindSubControlByName(table->GetItemAt(i), name);
      texts.push_back(c ? c->GetText().str() : L"<none>");
    }
    return texts;
  }
  // A control of the row of the employee with that name.
  CControlUI* InStaffRow(const std::wstring& employee, const wchar_t* control) {
    auto* table = static_cast<CListUI*>(Ui().FindControl(L"EmployeeListManager"));
    for (int i = 0; table && i < table->GetCount(); ++i) {
      CControlUI* name = Ui().FindSubControlByName(table->GetItemAt(i), L"EmployeeName");
      // Rows are told apart by the name they show, and the first match wins. Null therefore means
      // either that no row has this name or that the row has no such control; the second test
      // relies on the latter for Employeephoto.
      if (name && name->GetText() == employee.c_str()) return Ui().FindSubControlByName(table->GetItemAt(i), control);
    }
    return nullptr;
  }
  // Removes the canteen platform on both sides, the client's address for it and the school's E54
  // entry. Call it before Page(), as the tab's layout and rows depend on it.
  void WithoutCanteenPlatform() {
    CanteenServerAddr.clear();
    std::lock_guard<std::mutex> lock(school->mutex);
    school->subSystems.erase("E54");
  }
  std::string PhotoFolder() const { return ProgramDir() + "/MealwisePhoto"; }
  // A real JPEG picture in a file of the user's.
  std::string JpegFile(const std::string& name) {
    const std::string path = HomeDir() + "/" + name;
    // The upload test looks for the bytes of this same picture 1 in the upload request and in the
    // local copy, so the file must hold exactly them.
    WriteFile(path, fakeplatform::DemoPhotoJpeg(1));
    return path;
  }
  // The chooser hands back this file (empty: cancelled) and keeps what it was asked.
  void ChooserGives(const std::string& file) {
    // The handler outlives this call, so it takes the file name by value; through this it appends
    // to asked, which keeps growing over several calls. Calling ChooserGives again changes the
    // answer for later choosers.
    win32::SetChooserHandler([this, file](const win32::ChooserRequest& r) {
      asked.push_back(r);
      if (file.empty()) return win32::ChooserAnswer{};
      return win32::ChooserAnswer{true, {CommonTools::StringToWString(file)}};
    });
  }
  // Runs the employee dialog as the tab makes it, with the script's steps.
  void RunDialog(CAddEmployeeDialog& dialog, bool add, const std::string& id, Script& script) {
    ASSERT_TRUE(dialog.Create(mainWindow, add ? kAdd : kEdit, 0x90000000, 0));
    dialog.CenterWindow();
    // The employee is loaded between Create, which makes the controls to fill, and ShowModal, so
    // the script's first step already finds the fields filled.
    if (!add) dialog.LoadEmployee(id);
    // The script has to be running before ShowModal, which returns only when the dialog has
    // closed; started later, nothing would press its buttons.
    script.Start();
    dialog.ShowModal();
    EXPECT_TRUE(script.Finished());
  }

  std::vector<win32::ChooserRequest> asked;
};

// Makes one complete attempt at the dialog: it types the fields and presses OK. The arguments are
// captured by value because the action runs long after Fill has returned.
Action Fill(const std::wstring& name, int job, const std::wstring& tel, const std::wstring& canteen,
            const std::wstring& address) {
  return [=](HWND, CPaintManagerUI& pm) {
    Type(pm, L"Edit_EmployeeName", name);
    // The job is the zero-based place in the list, and -1 leaves the list untouched, which is how
    // a script gets the question for a missing job.
    if (job >= 0) static_cast<CComboUI*>(pm.FindControl(L"Comb_Job"))->SelectItem(job);
    Type(pm, L"Edit_Tel", tel);
    // The typed canteen field shows only in the layout without the canteen platform. In the other
    // one the canteen comes from Comb_CanteenName, so callers there pass an empty canteen and it
    // is ignored.
    if (CControlUI* plain = pm.FindControl(L"canteen"); plain && plain->IsVisible()) Type(pm, L"Edit_Canteen", canteen);
    Type(pm, L"Edit_Adress", address);
    Click(pm, L"btn_Ok");
  };
}

TEST_F(CanteenTest, WithTheCanteenPlatformTheTabSynchronisesAndShowsPhotos) {
  Page();
  ShowTab(L"op_CanteenEmployee");
  EXPECT_TRUE(Visible(L"Btn_MealwiseRefresh"));
  EXPECT_TRUE(Visible(L"EmployeePhoto"));
  EXPECT_FALSE(Visible(L"hlCanteenNoContent"));
  EXPECT_EQ(Column(L"EmployeeName"), (Names{L"王师傅", L"李阿姨", L"钱师傅", L"赵师傅", L"周阿姨"}));
  EXPECT_EQ(Column(L"EmployeeNo"), (Names{L"1", L"2", L"3", L"4", L"5"}));
  EXPECT_EQ(Column(L"EmployeeJob"), (Names{L"主厨", L"配餐员", L"主厨", L"厨师", L"洗碗工"}));
  EXPECT_EQ(Column(L"EmployeeIntroduction"), (Names{L"厨师长", L"面点", L"厨师", L"采购", L"保洁"}));

  // The photos the synchronisation fetched are the rows' pictures.
  auto* photo = static_cast<CButtonUI*>(InStaffRow(L"王师傅", L"Employeephoto"));
  ASSERT_NE(photo, nullptr);
  const std::string file = PhotoFolder() + "/3001.jpg";
  EXPECT_EQ(CommonTools::WStringToString(photo->GetNormalImage()), file);
  // FF D8 are the two bytes every JPEG file starts with, so this proves that a picture was stored
  // and not an error text.
  EXPECT_EQ(ReadFile(file).substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(photo->GetUserData().str(), L"3001");
  // This member's row does have the photo button, but with no picture set.
  EXPECT_EQ(std::wstring(static_cast<CButtonUI*>(InStaffRow(L"周阿姨", L"Employeephoto"))->GetNormalImage()), L"");

  // Deleting on both platforms; a cancelled question sends nothing.
  Script script(mainWindow);
  // Three answers for two clicks: no to the first question, yes to the second, then the closing of
  // the success message.
  script.Answer(false).Answer(true).Answer();
  script.Start();
  // Clears the requests made while the page loaded, so the counts below belong to the deletion
  // alone.
  server.ClearJournal();
  Click(InStaffRow(L"赵师傅", L"btn_EmployeeDelete"));
  EXPECT_TRUE(Sent("POST", "/m10/api/Employee/Delete").empty());
  Click(InStaffRow(L"赵师傅", L"btn_EmployeeDelete"));
  display::test::PumpUntilIdle();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(), (Names{L"确定删除该员工信息吗?", L"确定删除该员工信息吗?", L"删除成功！"}));
  ASSERT_EQ(Sent("POST", "/m10/api/Employee/Delete").size(), 1u);
  // The school's route takes the id as the text "3003" and the canteen route as the number 3003;
  // both must name the same employee.
  EXPECT_EQ(Body(Sent("POST", "/m10/api/Employee/Delete")[0])["strID"], "3003");
  ASSERT_EQ(Sent("POST", "/m10/api/DeleteEmployeefromMealwise").size(), 1u);
  EXPECT_EQ(Body(Sent("POST", "/m10/api/DeleteEmployeefromMealwise")[0])["id"], 3003);
  EXPECT_EQ(Column(L"EmployeeName"), (Names{L"王师傅", L"李阿姨", L"钱师傅", L"周阿姨"}));
}

TEST_F(CanteenTest, WithoutTheCanteenPlatformStaffAreAddedEditedAndDeletedHere) {
  WithoutCanteenPlatform();
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    // The id holds & and = on purpose. Put unencoded into a query it would end after 50 and add an
    // iMark=1 of its own; the check of rawQuery further down expects %26 and %3D instead.
    school->employees.push_back({"50&iMark=1", 1, "孙师傅", 8, "13900000050", "", 40, "一号食堂", "", 1, "", 0});
  }
  Page();
  ShowTab(L"op_CanteenEmployee");
  EXPECT_FALSE(Visible(L"Btn_MealwiseRefresh"));
  EXPECT_TRUE(Sent("GET", "/m10/api/GetEmployeeFromMealwise").empty());
  // These are the school's own records only: 周阿姨, listed in the test with the platform, is absent,
  // and the employee pushed above comes last.
  EXPECT_EQ(Column(L"EmployeeName"), (Names{L"王师傅", L"李阿姨", L"钱师傅", L"已离职", L"孙师傅"}));
  EXPECT_EQ(InStaffRow(L"王师傅", L"Employeephoto"), nullptr);
  EXPECT_EQ(Column(L"EmployeeJob").back(), L"");  // job 8 has no role
  EXPECT_EQ(Column(L"EmployeeIntroduction").back(), L"--");
  EXPECT_EQ(Column(L"EmployeeAdress").back(), L"");

  // Adding: the checks in order, a refusal that logs nothing, then the save.
  server.Fail("POST", "/m10/api/Employee/Add", fakeplatform::Failure::kMinusOne, 1);
  Script add(mainWindow);
  // Each step fills in one field more than the one before, so each is stopped by the next check:
  // name, job, telephone, canteen, address. The last step only presses OK, which proves that the
  // dialog kept its contents after the refusal.
  add.On(kAdd, Fill(L"", -1, L"", L"", L""))
      .Answer()
      .On(kAdd, Fill(L"吴师傅", -1, L"", L"", L""))
      .Answer()
      .On(kAdd, Fill(L"吴师傅", 6, L"", L"", L""))
      .Answer()
      .On(kAdd, Fill(L"吴师傅", 6, L"13900000060", L"", L""))
      .Answer()
      .On(kAdd, Fill(L"吴师傅", 6, L"13900000060", L"一号食堂", L""))
      .Answer()
      .On(kAdd, Fill(L"吴师傅", 6, L"13900000060", L"一号食堂", L"东区宿舍"))
      .Answer()
      .On(kAdd, [](HWND, CPaintManagerUI& pm) { Click(pm, L"btn_Ok"); })
      .Answer();
  add.Start();
  Click(Ui(), L"Btn_AddEmploye");
  display::test::PumpUntilIdle();
  EXPECT_TRUE(add.Finished());
  EXPECT_EQ(add.Boxes(),
            (Names{L"请输入员工姓名", L"请选择员工职位", L"请输入员工电话", L"请输入员工所在餐厅！",
                   L"请输入员工居住地址！", L"添加员工信息失败，请检查该员工姓名是否重复！", L"添加员工信息成功！"}));
  EXPECT_EQ(LoggedEvents(), std::vector<std::string>{"添加员工吴师傅"});
  const auto added = Sent("POST", "/m10/api/Employee/Add");
  ASSERT_EQ(added.size(), 2u);
  const Json::Value body = Body(added[1]);
  // With no canteen platform to give a number, the client sends an id of its own; only its length
  // is checked.
  EXPECT_EQ(body["strID"].asString().size(), 14u);
  // The script chose place 6 in the list, and the job sent is one higher, 7.
  EXPECT_EQ(body["iJob"], 7);
  // The script never touches age, sex or photo, so these three lines fix what is sent when nothing
  // was entered.
  EXPECT_EQ(body["iAge"], -1);
  EXPECT_EQ(body["iSex"], 0);
  EXPECT_EQ(body["strPhoto"], "");
  EXPECT_EQ(body["strCanteen"], "一号食堂");
  EXPECT_EQ(Column(L"EmployeeName").back(), L"吴师傅");  // the page reloaded on the dialog's word

  // Editing: the employee is read by its id, sent encoded.
  std::wstring shown;
  Script edit(mainWindow);
  edit.On(kEdit,
          [&](HWND, CPaintManagerUI& pm) {
            // The texts are collected here and compared after the dialog has closed. The counter
            // reads 11/15 because 13900000050 has eleven digits.
            shown = pm.FindControl(L"Edit_EmployeeName")->GetText().str() + L"|" +
                    pm.FindControl(L"lb_TelCount")->GetText().str() + L"|" +
                    pm.FindControl(L"lab_title")->GetText().str();
            Type(pm, L"Edit_Adress", L"南区宿舍");
            Click(pm, L"btn_Ok");
          })
      .Answer();
  edit.Start();
  Click(InStaffRow(L"孙师傅", L"btn_EmployeeEditor"));
  display::test::PumpUntilIdle();
  EXPECT_TRUE(edit.Finished());
  EXPECT_EQ(shown, L"孙师傅|11/15|编辑员工");
  ASSERT_EQ(Sent("GET", "/m10/api/Employee/GetbyID").size(), 1u);
  EXPECT_EQ(Sent("GET", "/m10/api/Employee/GetbyID")[0].rawQuery, "strID=50%26iMark%3D1&iMark=0");
  EXPECT_EQ(edit.Boxes(), std::vector<std::wstring>{L"编辑员工信息成功！"});
  // Place 4 is the fifth row, 孙师傅; 吴师傅, added above, follows at place 5.
  EXPECT_EQ(Column(L"EmployeeAdress").at(4), L"南区宿舍");
  // A job the list does not offer (8) stays the employee's: the list showed none and nobody chose.
  ASSERT_EQ(Sent("POST", "/m10/api/Employee/Update").size(), 1u);
  EXPECT_EQ(Body(Sent("POST", "/m10/api/Employee/Update")[0])["iJob"], 8);

  // Deleting an employee the platform no longer has counts as a failure.
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    // Takes 王师傅 out of the school's data behind the page's back. The page is not reloaded, so the
    // row is still there to click.
    school->employees.erase(school->employees.begin());
  }
  Script remove(mainWindow);
  remove.Answer().Answer();
  remove.Start();
  Click(InStaffRow(L"王师傅", L"btn_EmployeeDelete"));
  EXPECT_EQ(remove.Boxes(), (Names{L"确定删除该员工信息吗?", L"删除失败！"}));
  EXPECT_TRUE(Sent("POST", "/m10/api/DeleteEmployeefromMealwise").empty());
  EXPECT_EQ(Column(L"EmployeeName").front(), L"王师傅");
}

TEST_F(CanteenTest, WithTheCanteenPlatformTheDialogUploadsThePhotoAndKeepsACopy) {
  const std::string jpeg = JpegFile("员工.jpg");
  ChooserGives(jpeg);
  // In this file the constructor gets 1 when the dialog adds and 0 when it edits, in step with
  // RunDialog's add flag.
  CAddEmployeeDialog add(1);
  Script adding(mainWindow);
  adding
      .On(kAdd,
          [](HWND, CPaintManagerUI& pm) {
            auto* canteens = static_cast<CComboUI*>(pm.FindControl(L"Comb_CanteenName"));
            EXPECT_EQ(canteens->GetCount(), 2);
            // Place 1 is the second canteen, which the requests below carry as id 2 and as 二号食堂.
            canteens->SelectItem(1);
            Click(pm, L"btn_photoPath");
            Type(pm, L"Edit_Introducation", L"");
            // The action is called directly inside this step; it ignores its window argument, so
            // null will do.
            Fill(L"郑师傅", 1, L"13900000070", L"", L"西区宿舍")(nullptr, pm);
          })
      .Answer();
  RunDialog(add, true, "", adding);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(asked[0].multiple);  // one photo, never a folder and its names
  EXPECT_EQ(asked[0].title, L"选择员工照片");
  EXPECT_EQ(adding.Boxes(), std::vector<std::wstring>{L"添加员工信息成功！"});

  ASSERT_EQ(Sent("POST", "/e54/api/upload/image").size(), 1u);
  // The picture is searched for within the body, so whatever the upload wraps around it does not
  // matter.
  EXPECT_NE(Sent("POST", "/e54/api/upload/image")[0].body.find(fakeplatform::DemoPhotoJpeg(1)), std::string::npos);
  const Json::Value staff = Body(Sent("POST", "/m10/api/AddEmployeetoMealwise").at(0));
  EXPECT_EQ(staff["canteenId"], 2);
  const std::string uploaded = staff["photoPath"].asString();
  const Json::Value employee = Body(Sent("POST", "/m10/api/Employee/Add").at(0));
  EXPECT_EQ(employee["strPhoto"].asString(), uploaded);
  EXPECT_EQ(employee["strCanteen"], "二号食堂");
  EXPECT_EQ(employee["iCanteenID"], 2);
  std::string newId;
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    // The canteen platform gives out the number, and the new member is the last in the list of
    // canteen 2. The school's record must carry the same id, or later edits would address someone
    // else.
    newId = school->canteens[1].staffs.back().id;
  }
  EXPECT_EQ(employee["strID"].asString(), newId);
  // Takes the part after the last slash: "a/b/x.jpg" gives "x.jpg". Without a slash, npos + 1
  // wraps to 0 and the whole text is kept.
  const std::string copy = PhotoFolder() + "/" + uploaded.substr(uploaded.rfind('/') + 1);
  EXPECT_EQ(ReadFile(copy), fakeplatform::DemoPhotoJpeg(1));
  EXPECT_EQ(LoggedEvents(), std::vector<std::string>{"添加员工郑师傅"});

  // Editing without a new photo uploads nothing; cancelling the chooser empties the photo.
  server.ClearJournal();
  CAddEmployeeDialog edit(0);
  ChooserGives("");
  Script editing(mainWindow);
  editing
      .On(kEdit,
          [](HWND, CPaintManagerUI& pm) {
            Type(pm, L"Edit_Tel", L"13900000071");
            Click(pm, L"btn_Ok");
          })
      .Answer();
  RunDialog(edit, false, newId, editing);
  EXPECT_TRUE(Sent("POST", "/e54/api/upload/image").empty());
  EXPECT_EQ(Body(Sent("POST", "/m10/api/EditEmployeetoMealwise").at(0))["id"], std::stoi(newId));
  // The path from the first upload is sent back unchanged, so an edit that leaves the photo alone
  // does not lose it.
  EXPECT_EQ(Body(Sent("POST", "/m10/api/Employee/Update").at(0))["strPhoto"].asString(), uploaded);

  CAddEmployeeDialog refused(0);
  Script emptied(mainWindow);
  emptied
      .On(kEdit,
          [](HWND, CPaintManagerUI& pm) {
            Click(pm, L"btn_photoPath");
            EXPECT_EQ(pm.FindControl(L"Edit_photo")->GetText().str(), L"");
            Click(pm, L"btn_Ok");
          })
      .Answer()
      .On(kEdit, [](HWND, CPaintManagerUI& pm) { Click(pm, L"btn_Cancel"); });
  // OK is refused while the photo is empty and the dialog stays open, so the script's last step
  // has to cancel it or ShowModal would not return.
  RunDialog(refused, false, newId, emptied);
  EXPECT_EQ(emptied.Boxes(), std::vector<std::wstring>{L"请选择员工照片！"});
}

// The canteen platform takes the new member but its list does not show it: the record is not
// added without an id, and the dialog says why and stays open.
TEST_F(CanteenTest, AMemberTheCanteenPlatformDoesNotListIsNotAddedWithoutAnId) {
  ChooserGives(JpegFile("员工.jpg"));
  CAddEmployeeDialog add(1);
  Script adding(mainWindow);
  adding
      .On(kAdd,
          [this](HWND, CPaintManagerUI& pm) {
            static_cast<CComboUI*>(pm.FindControl(L"Comb_CanteenName"))->SelectItem(1);
            Click(pm, L"btn_photoPath");
            // Set only now, with the dialog open and the canteen chosen, so that the failure meets
            // the request made after OK.
            server.Fail("GET", "/m10/api/GetEmployeeFromMealwise", fakeplatform::Failure::kServerError);
            Fill(L"郑师傅", 1, L"13900000070", L"", L"西区宿舍")(nullptr, pm);
          })
      .Answer()
      .On(kAdd, [](HWND, CPaintManagerUI& pm) { Click(pm, L"btn_Cancel"); });
  RunDialog(add, true, "", adding);
  EXPECT_EQ(adding.Boxes(), std::vector<std::wstring>{L"添加员工信息失败，未能取得新员工的编号！"});
  EXPECT_TRUE(Sent("POST", "/m10/api/Employee/Add").empty());
  EXPECT_TRUE(LoggedEvents().empty());
}

TEST_F(CanteenTest, APhotoPathThatClimbsStillLandsInThePhotoFolder) {
  // Picture 2 is what the server hands out, while the user's file holds picture 1. Finding picture
  // 2 in the photo folder shows that the copy was downloaded and not taken from the user's file.
  const std::string bytes = fakeplatform::DemoPhotoJpeg(2);
  server.Route("POST", "/e54/api/upload/image", [](const fakeplatform::Request&) {
    return fakeplatform::Reply::Json(R"({"data":{"filePath":"upload/../../../escape.jpg","fileName":"escape.jpg"}})");
  });
  auto photo = [bytes](const fakeplatform::Request&) {
    fakeplatform::Reply reply;
    reply.body = bytes;
    reply.contentType = "image/jpeg";
    return reply;
  };
  server.Route("GET", "/escape.jpg", photo);
  // The same address in its two spellings: a client that resolves the dots turns
  // /e54/upload/../../../escape.jpg into /escape.jpg, another sends it as it is. The picture must
  // be found either way, or the test would pass for want of a download.
  server.Route("GET", "/e54/upload/../../../escape.jpg", photo);
  ChooserGives(JpegFile("照片.jpg"));
  CAddEmployeeDialog add(1);
  Script adding(mainWindow);
  adding
      .On(kAdd,
          [](HWND, CPaintManagerUI& pm) {
            Click(pm, L"btn_photoPath");
            Fill(L"冯师傅", 2, L"13900000080", L"", L"北区宿舍")(nullptr, pm);
          })
      .Answer();
  RunDialog(add, true, "", adding);
  EXPECT_EQ(adding.Boxes(), std::vector<std::wstring>{L"添加员工信息成功！"});
  EXPECT_EQ(ReadFile(PhotoFolder() + "/escape.jpg"), bytes);
  // Joined to the photo folder as it stands, the path would climb: upload/.. is MealwisePhoto
  // again, the next .. is ProgramDir() and the last is the folder above it. Neither place may
  // receive the file.
  for (const std::string& outside : {ProgramDir() + "/escape.jpg", folders.path() + "/escape.jpg"}) {
    EXPECT_FALSE(std::filesystem::exists(outside)) << outside;
  }
}

}  // namespace
}  // namespace settingstest
