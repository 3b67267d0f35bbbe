-- The empty course subtitle database, used when a media has no subtitles.
create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,
  fgntxtlen integer, chnstartpos integer, chntxtlen integer, fgntxt text, chntxt text);
