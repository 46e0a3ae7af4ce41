-- Schema of the "control" catalog for SQLite. Written by make-schema.py from one table list
-- together with the other back end's script, so both hold the same tables, columns and order.
-- Every ID, code and flag is a 32-bit integer; every text compares without regard to case,
-- as the system's queries expect of names and LIKE patterns. Only ID columns that the system
-- treats as keys are primary keys: loaders tolerate repeated rows of the implied keys.
-- PhysConn's column order is fixed: the table server reads it with SELECT * by position.

CREATE TABLE Host (
  Host_ID INTEGER PRIMARY KEY,
  Host_Name TEXT COLLATE NOCASE,
  Host_Params TEXT COLLATE NOCASE,
  Host_LocalLogMode INTEGER
);

CREATE TABLE ControlPoint (
  ControlPoint_ID INTEGER PRIMARY KEY,
  ControlPoint_Host INTEGER,
  ControlPoint_SetupParams TEXT COLLATE NOCASE,
  ControlPoint_Description TEXT COLLATE NOCASE
);

CREATE TABLE App (
  App_ID INTEGER PRIMARY KEY,
  App_Name TEXT COLLATE NOCASE,
  App_ControlPoint INTEGER,
  App_Type INTEGER,
  App_Params TEXT COLLATE NOCASE,
  App_RunCondition INTEGER,
  App_RunPriority INTEGER,
  App_LocalLogMode INTEGER
);

CREATE TABLE Router (
  Router_ID INTEGER PRIMARY KEY,
  Router_Name TEXT COLLATE NOCASE
);

CREATE TABLE RouterControl (
  RouterControl_Router INTEGER,
  RouterControl_ControlPoint INTEGER,
  RouterControl_Protocol INTEGER,
  RouterControl_ControlParams TEXT COLLATE NOCASE,
  RouterControl_ControlMode INTEGER
);

CREATE TABLE PhysLevel (
  PhysLevel_ID INTEGER PRIMARY KEY,
  PhysLevel_Router INTEGER,
  PhysLevel_Number INTEGER,
  PhysLevel_Name TEXT COLLATE NOCASE,
  PhysLevel_InputStart INTEGER,
  PhysLevel_InputEnd INTEGER,
  PhysLevel_OutputStart INTEGER,
  PhysLevel_OutputEnd INTEGER,
  PhysLevel_InputProtect INTEGER,
  PhysLevel_InputLock INTEGER,
  PhysLevel_OutputProtect INTEGER,
  PhysLevel_OutputLock INTEGER,
  PhysLevel_SharedControl INTEGER,
  PhysLevel_ChopInterval INTEGER,
  PhysLevel_SignalType INTEGER,
  PhysLevel_NumVirtualXPTs INTEGER,
  PhysLevel_VirtualXPTDefInput INTEGER,
  PhysLevel_Coherent INTEGER,
  PhysLevel_CoherentDelay INTEGER
);

CREATE TABLE VirtualLevel (
  VirtualLevel_ID INTEGER PRIMARY KEY,
  VirtualLevel_Mnemonic TEXT COLLATE NOCASE
);

CREATE TABLE VirtualLevelSignalBinding (
  VirtualLevelSignalBinding_VirtualLevel INTEGER,
  VirtualLevelSignalBinding_SignalType INTEGER
);

CREATE TABLE VirtualLevelGroup (
  VirtualLevelGroup_ParentVirtualLevel INTEGER,
  VirtualLevelGroup_ChildVirtualLevel INTEGER
);

CREATE TABLE VirtualLevelExplicitMapping (
  VirtualLevelExplicitMapping_ID INTEGER PRIMARY KEY,
  VirtualLevelExplicitMapping_SourceVirtualLevel INTEGER,
  VirtualLevelExplicitMapping_DestinationVirtualLevel INTEGER
);

CREATE TABLE LevelSet (
  LevelSet_ID INTEGER PRIMARY KEY,
  LevelSet_Name TEXT COLLATE NOCASE
);

CREATE TABLE LevelSetDetail (
  LevelSetDetail_LevelSet INTEGER,
  LevelSetDetail_VirtualLevel INTEGER,
  LevelSetDetail_PhysLevel INTEGER,
  LevelSetDetail_DisplayIndex INTEGER,
  LevelSetDetail_FreeSource INTEGER
);

CREATE TABLE Device (
  Device_ID INTEGER PRIMARY KEY,
  Device_Mnemonic TEXT COLLATE NOCASE,
  Device_Description TEXT COLLATE NOCASE,
  Device_LevelSet INTEGER
);

CREATE TABLE PhysConn (
  PhysConn_ID INTEGER PRIMARY KEY,
  PhysConn_Description TEXT COLLATE NOCASE,
  PhysConn_Device INTEGER,
  PhysConn_VirtualLevel INTEGER,
  PhysConn_PhysLevelPortDir INTEGER,
  PhysConn_PhysLevelPort INTEGER
);

CREATE TABLE Suffix (
  Suffix_ID INTEGER PRIMARY KEY,
  Suffix_Name TEXT COLLATE NOCASE
);

CREATE TABLE Category (
  Category_ID INTEGER PRIMARY KEY,
  Category_Mnemonic TEXT COLLATE NOCASE
);

CREATE TABLE CategoryDetail (
  CategoryDetail_Category INTEGER,
  CategoryDetail_Device INTEGER,
  CategoryDetail_Index INTEGER,
  CategoryDetail_Suffix1 INTEGER,
  CategoryDetail_Suffix2 INTEGER,
  CategoryDetail_Suffix3 INTEGER,
  CategoryDetail_Suffix4 INTEGER,
  CategoryDetail_Suffix5 INTEGER,
  CategoryDetail_Suffix6 INTEGER,
  CategoryDetail_Suffix7 INTEGER,
  CategoryDetail_Suffix8 INTEGER
);

CREATE TABLE Alias (
  Alias_PhysLevel INTEGER,
  Alias_PhysLevelPort INTEGER,
  Alias_Mnemonic TEXT COLLATE NOCASE
);

CREATE TABLE Path (
  Path_ID INTEGER PRIMARY KEY,
  Path_FilePath TEXT COLLATE NOCASE,
  Path_FileType INTEGER
);

CREATE TABLE Salvo (
  Salvo_ID INTEGER PRIMARY KEY,
  Salvo_Mnemonic TEXT COLLATE NOCASE,
  Salvo_Path INTEGER
);

CREATE TABLE SalvoList (
  SalvoList_ID INTEGER PRIMARY KEY
);

CREATE TABLE SalvoListDetail (
  SalvoListDetail_SalvoList INTEGER,
  SalvoListDetail_Salvo INTEGER,
  SalvoListDetail_Index INTEGER
);

CREATE TABLE LxUser (
  LxUser_ID INTEGER PRIMARY KEY,
  LxUser_Name TEXT COLLATE NOCASE
);

CREATE TABLE GUI (
  GUI_CompName TEXT COLLATE NOCASE,
  GUI_User INTEGER,
  GUI_Path INTEGER
);

CREATE TABLE Panel (
  Panel_PanelID INTEGER,
  Panel_Name TEXT COLLATE NOCASE,
  Panel_User INTEGER,
  Panel_Language INTEGER,
  Panel_Path INTEGER,
  Panel_Description TEXT COLLATE NOCASE
);

CREATE TABLE Tieline2 (
  Tieline2_ID INTEGER PRIMARY KEY,
  Tieline2_Name TEXT COLLATE NOCASE
);

CREATE TABLE Tieline2PortBinding (
  Tieline2PortBinding_ID INTEGER PRIMARY KEY,
  Tieline2PortBinding_Tieline2 INTEGER,
  Tieline2PortBinding_PhysLevel INTEGER,
  Tieline2PortBinding_Port INTEGER,
  Tieline2PortBinding_Direction INTEGER
);

CREATE TABLE Tieline2SignalBinding (
  Tieline2SignalBinding_PortBinding INTEGER,
  Tieline2SignalBinding_SignalType INTEGER
);

CREATE TABLE Tieline2Path (
  Tieline2Path_ID INTEGER PRIMARY KEY,
  Tieline2Path_SourcePhysLevel INTEGER,
  Tieline2Path_SourceSignalType INTEGER,
  Tieline2Path_DestinationPhysLevel INTEGER,
  Tieline2Path_DestinationSignalType INTEGER,
  Tieline2Path_HopCount INTEGER,
  Tieline2Path_Cost INTEGER
);

CREATE TABLE Tieline2PathDetail (
  Tieline2PathDetail_Tieline2Path INTEGER,
  Tieline2PathDetail_SegmentIndex INTEGER,
  Tieline2PathDetail_PhysLevel INTEGER,
  Tieline2PathDetail_InputPort INTEGER,
  Tieline2PathDetail_OutputPort INTEGER,
  Tieline2PathDetail_InputTieline INTEGER,
  Tieline2PathDetail_OutputTieline INTEGER,
  Tieline2PathDetail_SignalType INTEGER
);

CREATE TABLE Tieline2Group (
  Tieline2Group_ID INTEGER PRIMARY KEY,
  Tieline2Group_Name TEXT COLLATE NOCASE,
  Tieline2Group_Description TEXT COLLATE NOCASE,
  Tieline2Group_Type INTEGER
);

CREATE TABLE Tieline2GroupBinding (
  Tieline2GroupBinding_Tieline2Group INTEGER,
  Tieline2GroupBinding_Tieline2 INTEGER,
  Tieline2GroupBinding_VirtualLevel INTEGER
);

CREATE TABLE Tieline2Embedded (
  Tieline2Embedded_Tieline2 INTEGER,
  Tieline2Embedded_DownstreamPort INTEGER
);

CREATE TABLE Tieline2Reservation (
  Tieline2Reservation_Tieline2 INTEGER
);

CREATE TABLE XptExclusion (
  XptExclusion_PhysLevel INTEGER,
  XptExclusion_Input INTEGER,
  XptExclusion_Output INTEGER
);

CREATE TABLE SysParam (
  SysParam_Name TEXT COLLATE NOCASE,
  SysParam_Value TEXT COLLATE NOCASE
);

-- The catalog's procedures: SQLite has none of its own, so each is a named query run with the
-- arguments of "Exec <name> <args>" bound to ?1, ?2, ... in order.
CREATE TABLE LxProcedure (
  LxProcedure_Name TEXT COLLATE NOCASE PRIMARY KEY,
  LxProcedure_Sql TEXT NOT NULL
);

INSERT INTO LxProcedure VALUES ('LX_SysParamByName',
  'SELECT SysParam_Value FROM SysParam WHERE SysParam_Name = ?1');

INSERT INTO LxProcedure VALUES ('LX_GetApplicableTielinePathsAndDetails',
  'SELECT p.Tieline2Path_ID, p.Tieline2Path_SourcePhysLevel, p.Tieline2Path_SourceSignalType, p.Tieline2Path_DestinationPhysLevel, p.Tieline2Path_DestinationSignalType, p.Tieline2Path_Cost, d.Tieline2PathDetail_PhysLevel, d.Tieline2PathDetail_SignalType, d.Tieline2PathDetail_SegmentIndex, d.Tieline2PathDetail_InputPort, d.Tieline2PathDetail_OutputPort, d.Tieline2PathDetail_InputTieline, d.Tieline2PathDetail_OutputTieline FROM Tieline2Path p JOIN Tieline2PathDetail d ON d.Tieline2PathDetail_Tieline2Path = p.Tieline2Path_ID WHERE p.Tieline2Path_SourcePhysLevel = ?1 AND p.Tieline2Path_SourceSignalType = ?2 AND p.Tieline2Path_DestinationPhysLevel = ?3 AND p.Tieline2Path_DestinationSignalType = ?4 ORDER BY p.Tieline2Path_Cost, p.Tieline2Path_ID, d.Tieline2PathDetail_SegmentIndex');

INSERT INTO LxProcedure VALUES ('LX_AllSrcDevices',
  'SELECT DISTINCT d.Device_ID, d.Device_Mnemonic FROM Device d JOIN PhysConn c ON c.PhysConn_Device = d.Device_ID JOIN LevelSetDetail l ON l.LevelSetDetail_LevelSet = d.Device_LevelSet AND l.LevelSetDetail_VirtualLevel = c.PhysConn_VirtualLevel WHERE c.PhysConn_PhysLevelPortDir IN (1, 3) ORDER BY d.Device_ID');

INSERT INTO LxProcedure VALUES ('LX_AllDstDevices',
  'SELECT DISTINCT d.Device_ID, d.Device_Mnemonic FROM Device d JOIN PhysConn c ON c.PhysConn_Device = d.Device_ID JOIN LevelSetDetail l ON l.LevelSetDetail_LevelSet = d.Device_LevelSet AND l.LevelSetDetail_VirtualLevel = c.PhysConn_VirtualLevel WHERE c.PhysConn_PhysLevelPortDir IN (2, 3) ORDER BY d.Device_ID');

INSERT INTO LxProcedure VALUES ('LX_AllCategories',
  'SELECT Category_ID, Category_Mnemonic FROM Category ORDER BY Category_ID');

INSERT INTO LxProcedure VALUES ('LX_AllSrcCategories',
  'SELECT DISTINCT g.Category_ID, g.Category_Mnemonic FROM Category g JOIN CategoryDetail cd ON cd.CategoryDetail_Category = g.Category_ID WHERE cd.CategoryDetail_Device IN (SELECT c.PhysConn_Device FROM Device d JOIN PhysConn c ON c.PhysConn_Device = d.Device_ID JOIN LevelSetDetail l ON l.LevelSetDetail_LevelSet = d.Device_LevelSet AND l.LevelSetDetail_VirtualLevel = c.PhysConn_VirtualLevel WHERE c.PhysConn_PhysLevelPortDir IN (1, 3)) ORDER BY g.Category_ID');

INSERT INTO LxProcedure VALUES ('LX_AllDstCategories',
  'SELECT DISTINCT g.Category_ID, g.Category_Mnemonic FROM Category g JOIN CategoryDetail cd ON cd.CategoryDetail_Category = g.Category_ID WHERE cd.CategoryDetail_Device IN (SELECT c.PhysConn_Device FROM Device d JOIN PhysConn c ON c.PhysConn_Device = d.Device_ID JOIN LevelSetDetail l ON l.LevelSetDetail_LevelSet = d.Device_LevelSet AND l.LevelSetDetail_VirtualLevel = c.PhysConn_VirtualLevel WHERE c.PhysConn_PhysLevelPortDir IN (2, 3)) ORDER BY g.Category_ID');
