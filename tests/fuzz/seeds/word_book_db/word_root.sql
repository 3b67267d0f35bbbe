-- The word-family database: a word's family as stored text.
create table tablename(strkeyword text, strdetailtxt text);
insert into tablename values ('decide', 'decide  decision  decisive  undecided');
insert into tablename values ('go', 'go  going  gone');
