-- A talk catalogue as the catalogue builder makes it: talks of two categories, one famous,
-- one whose media is in the play folder (a.mp4), with summaries and speaker notes.
create table tablename (id integer primary key, categoryid integer, duration integer, speaker text,
  title text, titlechn text, event text, eventchn text, vedioname text, speakerchn text,
  summary text, speakerinfo text, wordfrq integer);
create table famousid (strfamousid text);
insert into tablename values (1, 1, 700, 'A Speaker', 'A title', '一个标题', 'An event', '一个活动', 'a.mp4', '讲者',
  'A summary of the talk.', 'About the speaker.', 12);
insert into tablename values (2, 2, 95, 'B', 'Another*s title', '', '', '', 'b.mp4', '', '', '', 0);
insert into tablename values (3, 1, 0, 'C', 'Third', '第三', 'E', '活动', 'c-480p.mp4', '', 'x', 'y', 3);
insert into famousid values ('1');
insert into famousid values (' 3 ');
