-- The practice database: the scratch table of the word exercise (rebuilt at every
-- generation) and the learner's exercise history, one row per hand-in.
create table EXERCISE( strkeyword varchar(100) primary key, ikeyline1 int, ikeyline2 int, ikeyline3 int, ikeyline4 int, ikeyline5 int, ikeyline6 int );
create table EXERCISEHISTORY( linecnt integer primary key, strtime text, strvedioname text, strvediopath text, strlervel text, strengtxt text, strchntxt text, stranswer text, strmyanswer text, strscore text, exernum integer, tmpstr1 text, tmpstr2 text );
