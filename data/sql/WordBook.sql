-- An empty new-word book: one saved word per row, each word at most once.
create table tablename (stroriginalword text unique);
