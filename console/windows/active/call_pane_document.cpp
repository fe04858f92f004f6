/*
 * Lets the active and held call views read their data through one interface, whichever document is
 * behind them. CallPaneDocumentOf prefers the document's own implementation and otherwise wraps
 * the engine document in an adapter that forwards to it. The adapter keeps only a reference, so it
 * must not outlive the engine document.
 */
#include "windows/active/call_pane_document.h"

#include "console/castrel_doc.h"
#include "ui/app.h"

namespace {

class CCastrelPaneDocument : public ICallPaneDocument {
 public:
  explicit CCastrelPaneDocument(CCastrelDoc& doc) : m_doc(doc) {}
  CCallInfoList& GetCallInfoList() override { return m_doc.m_CallInfoList; }
  std::string CreatePhoneBookTable() override { return m_doc.CreatePhoneBookTable(); }
  // The operator line index is checked first, so an invalid index yields 0 instead of a count
  // query.
  int GetNonActiveCallCount() override {
    const CTAPILine* tapi = m_doc.GetTapiLine();
    const int line = tapi->GetOperatorLineIndex();
    return tapi->IsValidLine(line) ? tapi->GetCallCountOfNonActive(line) : 0;
  }
  int GetHeldCallCount() override { return m_doc.GetHeldCallCount(); }

 private:
  CCastrelDoc& m_doc;
};

}  // namespace

ICallPaneDocument* CallPaneDocumentOf(CDocument* document,
                                      std::unique_ptr<ICallPaneDocument>* adapter) {
  if (auto* own = dynamic_cast<ICallPaneDocument*>(document)) return own;
  auto* engine = dynamic_cast<CCastrelDoc*>(document);
  if (!engine) return nullptr;
  // Made once per holder: later calls reuse the adapter already there, even if they pass another
  // engine document.
  if (!*adapter) *adapter = std::make_unique<CCastrelPaneDocument>(*engine);
  return adapter->get();
}
