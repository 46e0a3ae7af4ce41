-- The "ErrorMsgs" catalog: one row per status code with its long and short text.

CREATE EXTENSION IF NOT EXISTS citext;

CREATE TABLE ErrMsgs (
  ErrMsgs_ID integer PRIMARY KEY,
  ErrMsgs_English citext,
  ErrMsgs_ShortEnglish citext,
  ErrMsgs_Other citext,
  ErrMsgs_ShortOther citext
);
