-- The learner's key/record store with its three tables: a play history whose paths exist
-- (folders and files every system has) and one that does not, play folders and a cloud-drive
-- address.
create table LocalMediaPlayHistoryTable( strKeyWord varchar(1000) primary key ,strContentInfo1 varchar(1000) ,strContentInfo2 varchar(1000),strContentInfo3 varchar(1000),strContentInfo4 varchar(1000),strContentInfo5 varchar(1000) );
insert into LocalMediaPlayHistoryTable values('talk.mp4', '/tmp', '', '', '', '');
insert into LocalMediaPlayHistoryTable values('null.mp3', '/dev/null', '12', '', '', '');
insert into LocalMediaPlayHistoryTable values('gone.mkv', '/nonexistent/gone.mkv', '', '', '', '');
create table LocalMediaPlaylistTable( strKeyWord varchar(1000) primary key ,strContentInfo1 varchar(1000) ,strContentInfo2 varchar(1000),strContentInfo3 varchar(1000),strContentInfo4 varchar(1000),strContentInfo5 varchar(1000) );
insert into LocalMediaPlaylistTable values('tmp', '/tmp', '', '', '', '');
insert into LocalMediaPlaylistTable values('gone', '/nonexistent', '', '', '', '');
create table PanAdressTable( strKeyWord varchar(1000) primary key ,strContentInfo1 varchar(1000) ,strContentInfo2 varchar(1000),strContentInfo3 varchar(1000),strContentInfo4 varchar(1000),strContentInfo5 varchar(1000) );
insert into PanAdressTable values('http://127.0.0.1/a', 'A title', '', '', '', '');
