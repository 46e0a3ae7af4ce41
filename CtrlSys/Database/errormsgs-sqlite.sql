-- The "ErrorMsgs" catalog: one row per status code with its long and short text.

CREATE TABLE ErrMsgs (
  ErrMsgs_ID INTEGER PRIMARY KEY,
  ErrMsgs_English TEXT COLLATE NOCASE,
  ErrMsgs_ShortEnglish TEXT COLLATE NOCASE,
  ErrMsgs_Other TEXT COLLATE NOCASE,
  ErrMsgs_ShortOther TEXT COLLATE NOCASE
);
