create table tablename (id integer, categoryid integer, duration integer, speaker text, title text,
  titlechn text, event text, eventchn text, vedioname text, speakerchn text, summary text,
  speakerinfo text, wordfrq integer, stroriginalword text);
insert into tablename values (1, 1, 700, 'A', 'T', '', '', '', 'a.mp4', '', '', '', 0, 'apple');
create table wordlist (stroriginalword text);
insert into wordlist values ('apple');
insert into wordlist values ('a');
