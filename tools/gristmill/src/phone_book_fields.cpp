/*
 * Holds one fixed table of phone-book fields, each row joining a lower-level name, a numeric id
 * and a readable label. The ids rise by one per row, from 10013 to 10036.
 */
#include "gristmill/phone_book_fields.h"

namespace gristmill {

const std::array<PhoneBookField, kFieldCount>& PhoneBookFields() {
  // Built on the first call and shared by all later ones, so the returned reference stays valid
  // until static objects are destroyed at exit. A row beyond kFieldCount won't compile, but a
  // missing one leaves a value-initialised entry at the end.
  static const std::array<PhoneBookField, kFieldCount> fields = {{
      {"name", 10013, "Name"},
      {"company", 10014, "Company"},
      {"department", 10015, "Department"},
      {"title", 10016, "Title"},
      {"office1no", 10017, "Office Tel 1"},
      {"office2no", 10018, "Office Tel 2"},
      {"directno", 10019, "Direct Tel"},
      {"otherno", 10020, "Other Tel"},
      {"internalno", 10021, "Internal"},
      {"office1extn", 10022, "Ext. 1"},
      {"office2extn", 10023, "Ext. 2"},
      {"otherextn", 10024, "Ext Other"},
      {"home1no", 10025, "Home Tel 1"},
      {"home2no", 10026, "Home Tel 2"},
      {"fax1", 10027, "Fax 1"},
      {"fax2", 10028, "Fax 2"},
      {"mobile", 10029, "Mobile"},
      {"pager", 10030, "Pager"},
      {"hstreet", 10031, "Home Addr"},
      {"cstreet", 10032, "Office Addr"},
      {"otherAddr", 10033, "Other Addr"},
      {"email1", 10034, "Email 1"},
      {"email2", 10035, "Email 2"},
      {"webaddress", 10036, "Homepage"},
  }};
  return fields;
}

}  // namespace gristmill
