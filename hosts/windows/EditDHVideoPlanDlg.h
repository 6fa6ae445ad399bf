// The recording-plan editor of a Dahua recorder's channel: up to six time sections a day, copied
// from the shown day to the chosen days. The plan travels as the "Record" configuration text of
// the network SDK and is read into, and packed from, the configuration SDK's record.
#pragma once

#include "hosts/RecordPlans.h"
#include "hosts/windows/VideoPlanEditor.h"

class CEditDHVideoPlanDlg : public CVideoPlanEditor {
 public:
  explicit CEditDHVideoPlanDlg(VideoPlanTarget target);

  static constexpr int kRows = recordplan::kDahuaSections;
  // Rows looked up at save: a skin with more rows than a day has sections is refused.
  static constexpr int kRowsRead = 8;

  // The channel's "Record" configuration as read and as the last save wrote it.
  const DH_CFG_RECORD_INFO& GetPlan() const { return m_block; }

 protected:
  DuiLib::CDuiString GetSkinFile() override { return L"大华录播主机xml/EditDHVideoPlanDlg.xml"; }
  void InitWindow() override;
  bool ReadPlan() override;
  void ShowDay(int day) override;
  std::wstring RowsRefusal() override;
  void Save() override;

 private:
  // Packs and sends the plan; false when any step fails.
  bool Write(const DH_CFG_RECORD_INFO& plan);

  DH_CFG_RECORD_INFO m_block{};
};
