<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="prompt">
        <source>prompt</source>
        <translation>提示</translation>
    </message>
    <message id="ok">
        <source>ok</source>
        <translation>确定</translation>
    </message>
    <message id="hasRead">
        <source>hasRead</source>
        <translation>已读</translation>
    </message>
    <message id="movie.done">
        <source>movie.done</source>
        <translation>完成</translation>
    </message>
    <message id="movie.cannotPlay">
        <source>movie.cannotPlay</source>
        <translation>无法播放该视频</translation>
    </message>
    <message id="cancel">
        <source>cancel</source>
        <translation>取消</translation>
    </message>
    <message id="apns.content">
        <source>apns.content</source>
        <translation>推送内容</translation>
    </message>
    <message id="apns.failToRegisterApns">
        <source>apns.failToRegisterApns</source>
        <translation>注册推送失败</translation>
    </message>
    <message id="正在登录">
        <source>正在登录</source>
        <translation>正在登录...</translation>
    </message>
    <message id="login.fail">
        <source>login.fail</source>
        <translation>登录失败</translation>
    </message>
    <message id="login.messagingRefused">
        <source>login.messagingRefused</source>
        <translation>聊天服务登录失败，请稍后再试</translation>
    </message>
    <message id="title.apply">
        <source>title.apply</source>
        <translation>申请与通知</translation>
    </message>
    <message id="title.groupApply">
        <source>title.groupApply</source>
        <translation>群组申请</translation>
    </message>
    <message id="sendingApply">
        <source>sendingApply</source>
        <translation>正在发送申请...</translation>
    </message>
    <message id="acceptFail">
        <source>acceptFail</source>
        <translation>接受失败</translation>
    </message>
    <message id="rejectFail">
        <source>rejectFail</source>
        <translation>拒绝失败</translation>
    </message>
    <message id="accept">
        <source>accept</source>
        <translation>接受</translation>
    </message>
    <message id="reject">
        <source>reject</source>
        <translation>拒绝</translation>
    </message>
    <message id="title.robotlist">
        <source>title.robotlist</source>
        <translation>机器人列表</translation>
    </message>
    <message id="loadData">
        <source>loadData</source>
        <translation>加载数据...</translation>
    </message>
    <message id="error">
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message id="login.errorAutoLogin">
        <source>login.errorAutoLogin</source>
        <translation>自动登录失败</translation>
    </message>
    <message id="login.beginAutoLogin">
        <source>login.beginAutoLogin</source>
        <translation>开始自动登录...</translation>
    </message>
    <message id="login.endAutoLogin">
        <source>login.endAutoLogin</source>
        <translation>自动登录完成</translation>
    </message>
    <message id="friend.somebodyAddWithName">
        <source>friend.somebodyAddWithName</source>
        <translation>%@ 请求添加你为好友</translation>
    </message>
    <message id="friend.beRefusedToAdd">
        <source>friend.beRefusedToAdd</source>
        <translation>%@ 拒绝了你的好友请求</translation>
    </message>
    <message id="group.applyJoinWithName">
        <source>group.applyJoinWithName</source>
        <translation>%@ 申请加入群组“%@”：%@</translation>
    </message>
    <message id="group.applyJoin">
        <source>group.applyJoin</source>
        <translation>%@ 申请加入群组“%@”</translation>
    </message>
    <message id="group.sendApplyFail">
        <source>group.sendApplyFail</source>
        <translation>发送申请失败：%@
%@</translation>
    </message>
    <message id="group.beRefusedToJoin">
        <source>group.beRefusedToJoin</source>
        <translation>加入群组“%@”的申请被拒绝</translation>
    </message>
    <message id="group.agreedAndJoined">
        <source>group.agreedAndJoined</source>
        <translation>已加入群组“%@”</translation>
    </message>
    <message id="group.invitationJoinFail">
        <source>group.invitationJoinFail</source>
        <translation>未能加入群组“%@”，%@</translation>
    </message>
    <message id="group.beKicked">
        <source>group.beKicked</source>
        <translation>你已被移出群组“%@”</translation>
    </message>
    <message id="chatroom.somebodyInvite">
        <source>chatroom.somebodyInvite</source>
        <translation>%@ 邀请你加入聊天室 %@</translation>
    </message>
    <message id="apns.failToBindDeviceToken">
        <source>apns.failToBindDeviceToken</source>
        <translation>绑定推送设备失败</translation>
    </message>
    <message id="receiveCmd">
        <source>receiveCmd</source>
        <translation>收到一条命令消息</translation>
    </message>
    <message id="message.forbiddenWords">
        <source>message.forbiddenWords</source>
        <translation>消息含有敏感词，发送失败</translation>
    </message>
    <message id="message.tooLong">
        <source>message.tooLong</source>
        <translation>消息太长，无法发送</translation>
    </message>
    <message id="chatroom.joining">
        <source>chatroom.joining</source>
        <translation>正在加入聊天室...</translation>
    </message>
    <message id="chatroom.joinFailed">
        <source>chatroom.joinFailed</source>
        <translation>加入聊天室 %@ 失败</translation>
    </message>
    <message id="chatroom.remove">
        <source>chatroom.remove</source>
        <translation>你已被移出聊天室 %@</translation>
    </message>
    <message id="chatroom.join">
        <source>chatroom.join</source>
        <translation>%@ 加入了聊天室 %@</translation>
    </message>
    <message id="chatroom.leave">
        <source>chatroom.leave</source>
        <translation>%@ 离开了聊天室 %@</translation>
    </message>
    <message id="message.noMessage">
        <source>message.noMessage</source>
        <translation>没有聊天记录</translation>
    </message>
    <message id="copy">
        <source>copy</source>
        <translation>复制</translation>
    </message>
    <message id="message.downloadingImage">
        <source>message.downloadingImage</source>
        <translation>正在下载图片...</translation>
    </message>
    <message id="message.imageFail">
        <source>message.imageFail</source>
        <translation>图片下载失败</translation>
    </message>
    <message id="message.downloadingFile">
        <source>message.downloadingFile</source>
        <translation>正在下载文件...</translation>
    </message>
    <message id="message.fileFail">
        <source>message.fileFail</source>
        <translation>文件下载失败</translation>
    </message>
    <message id="message.fileOpenFail">
        <source>message.fileOpenFail</source>
        <translation>没有可以打开此文件的应用</translation>
    </message>
    <message id="message.thumImageFail">
        <source>message.thumImageFail</source>
        <translation>缩略图下载失败</translation>
    </message>
    <message id="message.downloadingVideo">
        <source>message.downloadingVideo</source>
        <translation>正在下载视频...</translation>
    </message>
    <message id="message.videoFail">
        <source>message.videoFail</source>
        <translation>视频下载失败</translation>
    </message>
    <message id="message.videoExportFail">
        <source>message.videoExportFail</source>
        <translation>视频转换失败，未能发送</translation>
    </message>
    <message id="message.audioPlayFail">
        <source>message.audioPlayFail</source>
        <translation>语音无法播放</translation>
    </message>
    <message id="message.noCamera">
        <source>message.noCamera</source>
        <translation>没有可用的相机</translation>
    </message>
    <message id="message.downloadingAudio">
        <source>message.downloadingAudio</source>
        <translation>正在下载语音，请稍候</translation>
    </message>
    <message id="media.timeShort">
        <source>media.timeShort</source>
        <translation>录音时间太短</translation>
    </message>
    <message id="message.startRecordFail">
        <source>message.startRecordFail</source>
        <translation>录音开始失败</translation>
    </message>
    <message id="receiveMessage">
        <source>receiveMessage</source>
        <translation>你有一条新消息</translation>
    </message>
    <message id="open">
        <source>open</source>
        <translation>打开</translation>
    </message>
    <message id="delete">
        <source>delete</source>
        <translation>删除</translation>
    </message>
    <message id="logout">
        <source>logout</source>
        <translation>退出登录</translation>
    </message>
    <message id="loginAtOtherDevice">
        <source>loginAtOtherDevice</source>
        <translation>你的账号已在其他设备登录</translation>
    </message>
    <message id="loginUserRemoveFromServer">
        <source>loginUserRemoveFromServer</source>
        <translation>你的账号已被从服务器删除</translation>
    </message>
    <message id="reconnection.retry">
        <source>reconnection.retry</source>
        <translation>连接失败，请稍后重试</translation>
    </message>
    <message id="reconnection.wait">
        <source>reconnection.wait</source>
        <translation>等待</translation>
    </message>
    <message id="reconnection.ongoing">
        <source>reconnection.ongoing</source>
        <translation>正在重新连接...</translation>
    </message>
    <message id="reconnection.fail">
        <source>reconnection.fail</source>
        <translation>重新连接失败</translation>
    </message>
    <message id="reconnection.success">
        <source>reconnection.success</source>
        <translation>重新连接成功</translation>
    </message>
    <message id="network.disconnection">
        <source>network.disconnection</source>
        <translation>网络连接已断开</translation>
    </message>
    <message id="message.image1">
        <source>message.image1</source>
        <translation>[图片]</translation>
    </message>
    <message id="message.video1">
        <source>message.video1</source>
        <translation>[视频]</translation>
    </message>
    <message id="message.location1">
        <source>message.location1</source>
        <translation>[位置]</translation>
    </message>
    <message id="message.voice1">
        <source>message.voice1</source>
        <translation>[语音]</translation>
    </message>
    <message id="message.beginReceiveOffine">
        <source>message.beginReceiveOffine</source>
        <translation>开始接收离线消息</translation>
    </message>
    <message id="message.endReceiveOffine">
        <source>message.endReceiveOffine</source>
        <translation>离线消息接收完成</translation>
    </message>
    <message id="call.waiting">
        <source>call.waiting</source>
        <translation>邀请你通话...</translation>
    </message>
    <message id="call.connecting">
        <source>call.connecting</source>
        <translation>正在连接...</translation>
    </message>
    <message id="call.speak">
        <source>call.speak</source>
        <translation>通话中...</translation>
    </message>
    <message id="call.speak.direct">
        <source>call.speak.direct</source>
        <translation>通话中(直连)</translation>
    </message>
    <message id="call.speak.relay">
        <source>call.speak.relay</source>
        <translation>通话中(中转)</translation>
    </message>
    <message id="call.connectFailed">
        <source>call.connectFailed</source>
        <translation>连接失败</translation>
    </message>
    <message id="call.failed">
        <source>call.failed</source>
        <translation>通话失败</translation>
    </message>
    <message id="call.noMicrophone">
        <source>call.noMicrophone</source>
        <translation>没有可用的麦克风，无法通话</translation>
    </message>
    <message id="call.noSpeaker">
        <source>call.noSpeaker</source>
        <translation>没有可用的声音输出设备，无法通话</translation>
    </message>
    <message id="call.mediaFailed">
        <source>call.mediaFailed</source>
        <translation>通话的声音和画面无法连通</translation>
    </message>
    <message id="call.partnerGone">
        <source>call.partnerGone</source>
        <translation>对方已离线，通话已中断</translation>
    </message>
    <message id="call.partnerKey">
        <source>call.partnerKey</source>
        <translation>无法核实对方的加密身份，通话已中断</translation>
    </message>
    <message id="call.noCommonCodec">
        <source>call.noCommonCodec</source>
        <translation>对方的设备不支持通话所需的声音或画面格式</translation>
    </message>
    <message id="call.refused">
        <source>call.refused</source>
        <translation>对方无法接听你的通话</translation>
    </message>
    <message id="call.connectionLost">
        <source>call.connectionLost</source>
        <translation>与消息服务器的连接已断开，通话已中断</translation>
    </message>
    <message id="call.partnerFailed">
        <source>call.partnerFailed</source>
        <translation>对方的设备无法接通通话</translation>
    </message>
    <message id="call.deviceFailed">
        <source>call.deviceFailed</source>
        <translation>本机的声音或画面设备出错，无法通话</translation>
    </message>
    <message id="call.suspended">
        <source>call.suspended</source>
        <translation>通话已结束</translation>
    </message>
    <message id="call.in">
        <source>call.in</source>
        <translation>对方正在通话中</translation>
    </message>
    <message id="call.rejected">
        <source>call.rejected</source>
        <translation>已拒绝</translation>
    </message>
    <message id="call.cancel">
        <source>call.cancel</source>
        <translation>已取消</translation>
    </message>
    <message id="call.over">
        <source>call.over</source>
        <translation>通话结束</translation>
    </message>
    <message id="call.init">
        <source>call.init</source>
        <translation>正在接通...</translation>
    </message>
    <message id="call.dealloc">
        <source>call.dealloc</source>
        <translation>正在挂断...</translation>
    </message>
    <message id="call.silence">
        <source>call.silence</source>
        <translation>静音</translation>
    </message>
    <message id="call.speaker">
        <source>call.speaker</source>
        <translation>免提</translation>
    </message>
    <message id="call.reject">
        <source>call.reject</source>
        <translation>拒接</translation>
    </message>
    <message id="call.answer">
        <source>call.answer</source>
        <translation>接听</translation>
    </message>
    <message id="call.hangup">
        <source>call.hangup</source>
        <translation>挂断</translation>
    </message>
    <message id="call.videoSize">
        <source>call.videoSize</source>
        <translation>分辨率:</translation>
    </message>
    <message id="call.videoTimedelay">
        <source>call.videoTimedelay</source>
        <translation>延迟:</translation>
    </message>
    <message id="call.videoFramerate">
        <source>call.videoFramerate</source>
        <translation>帧率:</translation>
    </message>
    <message id="call.videoLostcnt">
        <source>call.videoLostcnt</source>
        <translation>丢包:</translation>
    </message>
    <message id="call.videoLocalBitrate">
        <source>call.videoLocalBitrate</source>
        <translation>本地码率:</translation>
    </message>
    <message id="call.videoRemoteBitrate">
        <source>call.videoRemoteBitrate</source>
        <translation>对方码率:</translation>
    </message>
    <message id="message.image">
        <source>message.image</source>
        <translation>[图片]</translation>
    </message>
    <message id="message.video">
        <source>message.video</source>
        <translation>[视频]</translation>
    </message>
    <message id="location.messageType">
        <source>location.messageType</source>
        <translation>位置信息</translation>
    </message>
    <message id="location.ongoning">
        <source>location.ongoning</source>
        <translation>正在定位...</translation>
    </message>
    <message id="message.location">
        <source>message.location</source>
        <translation>[位置]</translation>
    </message>
    <message id="message.voice">
        <source>message.voice</source>
        <translation>[语音]</translation>
    </message>
    <message id="message.file">
        <source>message.file</source>
        <translation>[文件]</translation>
    </message>
    <message id="setting.microphoneNoAuthority">
        <source>setting.microphoneNoAuthority</source>
        <translation>无法使用麦克风</translation>
    </message>
    <message id="setting.microphoneAuthority">
        <source>setting.microphoneAuthority</source>
        <translation>请在系统设置中允许Velmora使用麦克风</translation>
    </message>
    <message id="setting.cameraNoAuthority">
        <source>setting.cameraNoAuthority</source>
        <translation>无法使用相机</translation>
    </message>
    <message id="setting.cameraAuthority">
        <source>setting.cameraAuthority</source>
        <translation>请在系统设置中允许Velmora使用相机</translation>
    </message>
    <message id="error.recordTooShort">
        <source>error.recordTooShort</source>
        <translation>录音时间太短</translation>
    </message>
    <message id="error.initRecorderFail">
        <source>error.initRecorderFail</source>
        <translation>录音失败</translation>
    </message>
    <message id="error.recordStoping">
        <source>error.recordStoping</source>
        <translation>正在结束录音</translation>
    </message>
    <message id="error.recordNotBegin">
        <source>error.recordNotBegin</source>
        <translation>录音未开始</translation>
    </message>
    <message id="error.notFound">
        <source>error.notFound</source>
        <translation>文件不存在</translation>
    </message>
    <message id="error.initPlayerFail">
        <source>error.initPlayerFail</source>
        <translation>播放失败</translation>
    </message>
    <message id="error.palyFail">
        <source>error.palyFail</source>
        <translation>语音已损坏，无法播放</translation>
    </message>
    <message id="message.toolBar.inputPlaceHolder">
        <source>message.toolBar.inputPlaceHolder</source>
        <translation>输入新消息</translation>
    </message>
    <message id="message.toolBar.record.touch">
        <source>message.toolBar.record.touch</source>
        <translation>按住说话</translation>
    </message>
    <message id="message.toolBar.record.send">
        <source>message.toolBar.record.send</source>
        <translation>松开发送</translation>
    </message>
    <message id="message.toolBar.record.upCancel">
        <source>message.toolBar.record.upCancel</source>
        <translation>手指上滑，取消发送</translation>
    </message>
    <message id="message.toolBar.record.loosenCancel">
        <source>message.toolBar.record.loosenCancel</source>
        <translation>松开手指，取消发送</translation>
    </message>
    <message id="send">
        <source>send</source>
        <translation>发送</translation>
    </message>
    <message id="NSDateCategory.text1">
        <source>NSDateCategory.text1</source>
        <translation>刚刚</translation>
    </message>
    <message id="NSDateCategory.text2">
        <source>NSDateCategory.text2</source>
        <translation>%1分钟前</translation>
    </message>
    <message id="NSDateCategory.text3">
        <source>NSDateCategory.text3</source>
        <translation>%1小时前</translation>
    </message>
    <message id="NSDateCategory.text4">
        <source>NSDateCategory.text4</source>
        <translation>%1天前</translation>
    </message>
    <message id="NSDateCategory.text5">
        <source>NSDateCategory.text5</source>
        <translation>M月d日</translation>
    </message>
    <message id="NSDateCategory.text6">
        <source>NSDateCategory.text6</source>
        <translation>%1年前</translation>
    </message>
    <message id="NSDateCategory.text7">
        <source>NSDateCategory.text7</source>
        <translation>昨天 %1</translation>
    </message>
    <message id="NSDateCategory.text8">
        <source>NSDateCategory.text8</source>
        <translation>昨天 HH:mm</translation>
    </message>
    <message id="NSDateCategory.text9">
        <source>NSDateCategory.text9</source>
        <translation>凌晨h:mm</translation>
    </message>
    <message id="NSDateCategory.text10">
        <source>NSDateCategory.text10</source>
        <translation>上午h:mm</translation>
    </message>
    <message id="NSDateCategory.text11">
        <source>NSDateCategory.text11</source>
        <translation>下午h:mm</translation>
    </message>
    <message id="NSDateCategory.text12">
        <source>NSDateCategory.text12</source>
        <translation>晚上h:mm</translation>
    </message>
    <message id="NSDateCategory.text13">
        <source>NSDateCategory.text13</source>
        <translation>昨天 ah:mm</translation>
    </message>
    <message id="NSDateCategory.text14">
        <source>NSDateCategory.text14</source>
        <translation>今天 %1</translation>
    </message>
    <message id="search">
        <source>search</source>
        <translation>搜索</translation>
    </message>
    <message id="searchResults">
        <source>searchResults</source>
        <translation>搜索结果</translation>
    </message>
    <message id="title.group">
        <source>title.group</source>
        <translation>群组</translation>
    </message>
    <message id="group.create.group">
        <source>group.create.group</source>
        <translation>新建群组</translation>
    </message>
    <message id="group.create.join">
        <source>group.create.join</source>
        <translation>加入公开群</translation>
    </message>
    <message id="group.id">
        <source>group.id</source>
        <translation>群组ID</translation>
    </message>
    <message id="group.occupantCount">
        <source>group.occupantCount</source>
        <translation>群组人数</translation>
    </message>
    <message id="group.removeAllMessages">
        <source>group.removeAllMessages</source>
        <translation>清空聊天记录</translation>
    </message>
    <message id="group.destroy">
        <source>group.destroy</source>
        <translation>解散群组</translation>
    </message>
    <message id="group.leave">
        <source>group.leave</source>
        <translation>退出群组</translation>
    </message>
    <message id="group.maxUserCount">
        <source>group.maxUserCount</source>
        <translation>超过群组人数上限</translation>
    </message>
    <message id="group.addingOccupant">
        <source>group.addingOccupant</source>
        <translation>正在添加成员...</translation>
    </message>
    <message id="group.somebodyInvite">
        <source>group.somebodyInvite</source>
        <translation>%@ 邀请你加入群组 %@</translation>
    </message>
    <message id="group.removingOccupant">
        <source>group.removingOccupant</source>
        <translation>正在移除成员...</translation>
    </message>
    <message id="group.ban.adding">
        <source>group.ban.adding</source>
        <translation>正在加入黑名单...</translation>
    </message>
    <message id="group.fetchInfoFail">
        <source>group.fetchInfoFail</source>
        <translation>获取群组详情失败</translation>
    </message>
    <message id="group.destroyFail">
        <source>group.destroyFail</source>
        <translation>解散群组失败</translation>
    </message>
    <message id="group.leaveFail">
        <source>group.leaveFail</source>
        <translation>退出群组失败</translation>
    </message>
    <message id="group.sureToDestroy">
        <source>group.sureToDestroy</source>
        <translation>确定解散该群组吗？解散后所有成员都将离开。</translation>
    </message>
    <message id="group.sureToLeave">
        <source>group.sureToLeave</source>
        <translation>确定退出该群组吗？</translation>
    </message>
    <message id="sureToDelete">
        <source>sureToDelete</source>
        <translation>确定删除吗？</translation>
    </message>
    <message id="title.groupSetting">
        <source>title.groupSetting</source>
        <translation>群组设置</translation>
    </message>
    <message id="title.groupSubjectChanging">
        <source>title.groupSubjectChanging</source>
        <translation>修改群名称</translation>
    </message>
    <message id="title.groupBlackList">
        <source>title.groupBlackList</source>
        <translation>群组黑名单</translation>
    </message>
    <message id="title.createGroup">
        <source>title.createGroup</source>
        <translation>新建群组</translation>
    </message>
    <message id="group.create.addOccupant">
        <source>group.create.addOccupant</source>
        <translation>添加成员</translation>
    </message>
    <message id="group.create.inputName">
        <source>group.create.inputName</source>
        <translation>请输入群组名称</translation>
    </message>
    <message id="group.create.inputDescribe">
        <source>group.create.inputDescribe</source>
        <translation>请输入群组简介</translation>
    </message>
    <message id="group.create.groupPermission">
        <source>group.create.groupPermission</source>
        <translation>群组类型</translation>
    </message>
    <message id="group.create.private">
        <source>group.create.private</source>
        <translation>私有群</translation>
    </message>
    <message id="group.create.public">
        <source>group.create.public</source>
        <translation>公开群</translation>
    </message>
    <message id="group.create.occupantPermissions">
        <source>group.create.occupantPermissions</source>
        <translation>成员权限</translation>
    </message>
    <message id="group.create.occupantJoinPermissions">
        <source>group.create.occupantJoinPermissions</source>
        <translation>加入权限</translation>
    </message>
    <message id="group.create.allowedOccupantInvite">
        <source>group.create.allowedOccupantInvite</source>
        <translation>允许成员邀请他人</translation>
    </message>
    <message id="group.create.unallowedOccupantInvite">
        <source>group.create.unallowedOccupantInvite</source>
        <translation>只有群主能邀请</translation>
    </message>
    <message id="group.create.open">
        <source>group.create.open</source>
        <translation>任何人都可加入</translation>
    </message>
    <message id="group.create.needApply">
        <source>group.create.needApply</source>
        <translation>需要群主同意</translation>
    </message>
    <message id="group.create.ongoing">
        <source>group.create.ongoing</source>
        <translation>正在创建群组...</translation>
    </message>
    <message id="group.create.success">
        <source>group.create.success</source>
        <translation>群组创建成功</translation>
    </message>
    <message id="group.create.fail">
        <source>group.create.fail</source>
        <translation>群组创建失败</translation>
    </message>
    <message id="group.setting.receiveAndPrompt">
        <source>group.setting.receiveAndPrompt</source>
        <translation>接收并提示群消息</translation>
    </message>
    <message id="group.setting.receiveAndUnprompt">
        <source>group.setting.receiveAndUnprompt</source>
        <translation>接收不提示群消息</translation>
    </message>
    <message id="group.setting.blockMessage">
        <source>group.setting.blockMessage</source>
        <translation>屏蔽群消息</translation>
    </message>
    <message id="group.setting.save">
        <source>group.setting.save</source>
        <translation>正在保存设置...</translation>
    </message>
    <message id="group.setting.success">
        <source>group.setting.success</source>
        <translation>设置成功</translation>
    </message>
    <message id="group.setting.fail">
        <source>group.setting.fail</source>
        <translation>设置失败</translation>
    </message>
    <message id="group.setting.subject">
        <source>group.setting.subject</source>
        <translation>请输入群组名称</translation>
    </message>
    <message id="group.ban.fetching">
        <source>group.ban.fetching</source>
        <translation>正在获取黑名单...</translation>
    </message>
    <message id="group.ban.fetchFail">
        <source>group.ban.fetchFail</source>
        <translation>获取黑名单失败：%@</translation>
    </message>
    <message id="group.ban.removing">
        <source>group.ban.removing</source>
        <translation>正在移出黑名单...</translation>
    </message>
    <message id="title.publicGroup">
        <source>title.publicGroup</source>
        <translation>公开群</translation>
    </message>
    <message id="searching">
        <source>searching</source>
        <translation>正在搜索...</translation>
    </message>
    <message id="notFound">
        <source>notFound</source>
        <translation>没有找到</translation>
    </message>
    <message id="noMore">
        <source>noMore</source>
        <translation>没有更多了</translation>
    </message>
    <message id="loadDataFailed">
        <source>loadDataFailed</source>
        <translation>加载失败</translation>
    </message>
    <message id="group.join">
        <source>group.join</source>
        <translation>加入群组</translation>
    </message>
    <message id="group.joined">
        <source>group.joined</source>
        <translation>已加入</translation>
    </message>
    <message id="group.owner">
        <source>group.owner</source>
        <translation>群主</translation>
    </message>
    <message id="group.describe">
        <source>group.describe</source>
        <translation>群简介</translation>
    </message>
    <message id="group.join.ongoing">
        <source>group.join.ongoing</source>
        <translation>正在加入...</translation>
    </message>
    <message id="group.join.fail">
        <source>group.join.fail</source>
        <translation>加入群组失败</translation>
    </message>
    <message id="group.sendingApply">
        <source>group.sendingApply</source>
        <translation>正在发送申请...</translation>
    </message>
    <message id="group.sendApplyRepeat">
        <source>group.sendApplyRepeat</source>
        <translation>申请已发送，等待群主同意</translation>
    </message>
    <message id="title.chatroomlist">
        <source>title.chatroomlist</source>
        <translation>聊天室</translation>
    </message>
    <message id="title.mychatroom">
        <source>title.mychatroom</source>
        <translation>我的聊天室</translation>
    </message>
    <message id="setting.profileNickname">
        <source>setting.profileNickname</source>
        <translation>昵称</translation>
    </message>
    <message id="setting.cameraUpload">
        <source>setting.cameraUpload</source>
        <translation>拍照上传</translation>
    </message>
    <message id="setting.localUpload">
        <source>setting.localUpload</source>
        <translation>从相册选择</translation>
    </message>
    <message id="setting.saving">
        <source>setting.saving</source>
        <translation>正在保存...</translation>
    </message>
    <message id="setting.saveFailed">
        <source>setting.saveFailed</source>
        <translation>保存失败</translation>
    </message>
    <message id="setting.uploading">
        <source>setting.uploading</source>
        <translation>正在上传...</translation>
    </message>
    <message id="setting.uploadSuccess">
        <source>setting.uploadSuccess</source>
        <translation>上传成功</translation>
    </message>
    <message id="setting.uploadFail">
        <source>setting.uploadFail</source>
        <translation>上传失败</translation>
    </message>
    <message id="setting.sdkVersion">
        <source>setting.sdkVersion</source>
        <translation>SDK版本</translation>
    </message>
    <message id="setting.uploadLog">
        <source>setting.uploadLog</source>
        <translation>导出日志</translation>
    </message>
    <message id="setting.logExported">
        <source>setting.logExported</source>
        <translation>日志已导出到 %@</translation>
    </message>
    <message id="setting.logExportFailed">
        <source>setting.logExportFailed</source>
        <translation>日志导出失败：%@</translation>
    </message>
    <message id="chatroom.id">
        <source>chatroom.id</source>
        <translation>聊天室ID</translation>
    </message>
    <message id="chatroom.description">
        <source>chatroom.description</source>
        <translation>聊天室简介</translation>
    </message>
    <message id="chatroom.occupantCount">
        <source>chatroom.occupantCount</source>
        <translation>聊天室人数</translation>
    </message>
    <message id="chatroom.fetchInfoFail">
        <source>chatroom.fetchInfoFail</source>
        <translation>获取聊天室详情失败</translation>
    </message>
    <message id="title.profile">
        <source>title.profile</source>
        <translation>个人资料</translation>
    </message>
    <message id="title.chooseContact">
        <source>title.chooseContact</source>
        <translation>选择联系人</translation>
    </message>
    <message id="wait">
        <source>wait</source>
        <translation>请稍候...</translation>
    </message>
    <message id="deleteFailed">
        <source>deleteFailed</source>
        <translation>删除失败：%@</translation>
    </message>
    <message id="friend.add">
        <source>friend.add</source>
        <translation>添加好友</translation>
    </message>
    <message id="friend.notAddSelf">
        <source>friend.notAddSelf</source>
        <translation>不能添加自己为好友</translation>
    </message>
    <message id="friend.repeatInvite">
        <source>friend.repeatInvite</source>
        <translation>%@ 已经向你发送了好友请求</translation>
    </message>
    <message id="friend.repeat">
        <source>friend.repeat</source>
        <translation>%@ 已经是你的好友了</translation>
    </message>
    <message id="friend.repeatApply">
        <source>friend.repeatApply</source>
        <translation>你已经向 %@ 发送过请求</translation>
    </message>
    <message id="saySomething">
        <source>saySomething</source>
        <translation>说点什么吧</translation>
    </message>
    <message id="friend.somebodyInvite">
        <source>friend.somebodyInvite</source>
        <translation>%@ 邀请你成为好友</translation>
    </message>
    <message id="friend.sendApply">
        <source>friend.sendApply</source>
        <translation>正在发送请求...</translation>
    </message>
    <message id="friend.sendApplyFail">
        <source>friend.sendApplyFail</source>
        <translation>发送请求失败，请重新操作</translation>
    </message>
    <message id="friend.sendApplySuccess">
        <source>friend.sendApplySuccess</source>
        <translation>发送请求成功</translation>
    </message>
    <message id="friend.notChatSelf">
        <source>friend.notChatSelf</source>
        <translation>不能和自己聊天</translation>
    </message>
    <message id="friend.notDeleteSelf">
        <source>friend.notDeleteSelf</source>
        <translation>不能删除自己</translation>
    </message>
    <message id="friend.remove">
        <source>friend.remove</source>
        <translation>删除好友</translation>
    </message>
    <message id="friend.block">
        <source>friend.block</source>
        <translation>加入黑名单</translation>
    </message>
    <message id="doneWithCount">
        <source>doneWithCount</source>
        <translation>完成(%d)</translation>
    </message>
    <message id="down">
        <source>down</source>
        <translation>完成</translation>
    </message>
    <message id="choose">
        <source>choose</source>
        <translation>选择</translation>
    </message>
    <message id="save">
        <source>save</source>
        <translation>保存</translation>
    </message>
    <message id="setting.showDetail">
        <source>setting.showDetail</source>
        <translation>通知显示消息详情</translation>
    </message>
    <message id="setting.notDisturb">
        <source>setting.notDisturb</source>
        <translation>功能消息免打扰</translation>
    </message>
    <message id="setting.open">
        <source>setting.open</source>
        <translation>开启</translation>
    </message>
    <message id="setting.nightOpen">
        <source>setting.nightOpen</source>
        <translation>只在夜间开启(22:00-7:00)</translation>
    </message>
    <message id="setting.close">
        <source>setting.close</source>
        <translation>关闭</translation>
    </message>
    <message id="setting.sureNotDisturb">
        <source>setting.sureNotDisturb</source>
        <translation>设置全天免打扰后，您将收不到任何消息推送，确定要开启吗？</translation>
    </message>
    <message id="no">
        <source>no</source>
        <translation>否</translation>
    </message>
    <message id="yes">
        <source>yes</source>
        <translation>是</translation>
    </message>
    <message id="setting.logoutOngoing">
        <source>setting.logoutOngoing</source>
        <translation>正在退出...</translation>
    </message>
    <message id="title.setting">
        <source>title.setting</source>
        <translation>设置</translation>
    </message>
    <message id="setting.autoLogin">
        <source>setting.autoLogin</source>
        <translation>自动登录</translation>
    </message>
    <message id="title.apnsSetting">
        <source>title.apnsSetting</source>
        <translation>消息推送设置</translation>
    </message>
    <message id="title.buddyBlock">
        <source>title.buddyBlock</source>
        <translation>黑名单</translation>
    </message>
    <message id="title.debug">
        <source>title.debug</source>
        <translation>调试</translation>
    </message>
    <message id="setting.useIp">
        <source>setting.useIp</source>
        <translation>使用IP连接</translation>
    </message>
    <message id="setting.deleteConWhenLeave">
        <source>setting.deleteConWhenLeave</source>
        <translation>退出群组时删除会话</translation>
    </message>
    <message id="setting.iospushname">
        <source>setting.iospushname</source>
        <translation>推送昵称</translation>
    </message>
    <message id="setting.showCallInfo">
        <source>setting.showCallInfo</source>
        <translation>显示通话信息</translation>
    </message>
    <message id="setting.personalInfo">
        <source>setting.personalInfo</source>
        <translation>个人资料</translation>
    </message>
    <message id="setting.loginUser">
        <source>setting.loginUser</source>
        <translation>退出登录(%@)</translation>
    </message>
    <message id="friend.black">
        <source>friend.black</source>
        <translation>黑名单</translation>
    </message>
    <message id="setting.editName">
        <source>setting.editName</source>
        <translation>修改推送昵称</translation>
    </message>
    <message id="setting.inputName">
        <source>setting.inputName</source>
        <translation>请输入推送昵称</translation>
    </message>
    <message id="setting.saveName">
        <source>setting.saveName</source>
        <translation>保存</translation>
    </message>
    <message id="setting.edittips">
        <source>setting.edittips</source>
        <translation>推送昵称会显示在对方收到的消息推送中。昵称不能为空，保存后在下一条推送中生效。</translation>
    </message>
    <message id="setting.namenotempty">
        <source>setting.namenotempty</source>
        <translation>昵称不能为空</translation>
    </message>
</context>
<context>
    <name>CallVideoCapture</name>
    <message>
        <source>The camera may not be used.</source>
        <translation>没有使用相机的权限。</translation>
    </message>
    <message>
        <source>No camera on this device.</source>
        <translation>本机没有摄像头，对方看不到你的画面。</translation>
    </message>
</context>
<context>
    <name>MessagingError</name>
    <message>
        <source>and %1 more from the same sender within a minute</source>
        <translation>同一人一分钟内另有 %1 条，已合并</translation>
    </message>
    <message>
        <source>account not stored</source>
        <translation>账号没能保存</translation>
    </message>
    <message>
        <source>already a buddy</source>
        <translation>对方已经是你的好友</translation>
    </message>
    <message>
        <source>already a member of the group</source>
        <translation>你已经是群成员</translation>
    </message>
    <message>
        <source>already in the chatroom</source>
        <translation>你已经在聊天室中</translation>
    </message>
    <message>
        <source>another sign-in started</source>
        <translation>另一次登录已经开始</translation>
    </message>
    <message>
        <source>attachment file unavailable</source>
        <translation>附件文件不可用</translation>
    </message>
    <message>
        <source>attachment unavailable</source>
        <translation>附件不可用</translation>
    </message>
    <message>
        <source>attachment link refused</source>
        <translation>附件链接被拒绝</translation>
    </message>
    <message>
        <source>cannot add this user</source>
        <translation>不能添加该用户</translation>
    </message>
    <message>
        <source>cannot add yourself</source>
        <translation>不能添加自己为好友</translation>
    </message>
    <message>
        <source>cannot reach the messaging server</source>
        <translation>连接不上消息服务器</translation>
    </message>
    <message>
        <source>cannot sign in</source>
        <translation>无法登录</translation>
    </message>
    <message>
        <source>chatroom not found</source>
        <translation>找不到该聊天室</translation>
    </message>
    <message>
        <source>connection to the messaging server lost</source>
        <translation>与消息服务器的连接已断开</translation>
    </message>
    <message>
        <source>empty message</source>
        <translation>消息为空</translation>
    </message>
    <message>
        <source>group not found</source>
        <translation>找不到该群组</translation>
    </message>
    <message>
        <source>group not stored</source>
        <translation>群组没能保存</translation>
    </message>
    <message>
        <source>invalid user name or password</source>
        <translation>用户名或密码错误</translation>
    </message>
    <message>
        <source>malformed message</source>
        <translation>消息格式有误</translation>
    </message>
    <message>
        <source>message contains forbidden words</source>
        <translation>消息含有违禁词</translation>
    </message>
    <message>
        <source>message id in use</source>
        <translation>消息编号重复</translation>
    </message>
    <message>
        <source>message not found</source>
        <translation>找不到该消息</translation>
    </message>
    <message>
        <source>no server</source>
        <translation>没有可用的消息服务器</translation>
    </message>
    <message>
        <source>no stored session</source>
        <translation>没有保存的登录信息，请重新登录</translation>
    </message>
    <message>
        <source>no such application</source>
        <translation>找不到该申请</translation>
    </message>
    <message>
        <source>no such call</source>
        <translation>找不到该通话</translation>
    </message>
    <message>
        <source>no such invitation</source>
        <translation>找不到该邀请</translation>
    </message>
    <message>
        <source>no such request</source>
        <translation>找不到该请求</translation>
    </message>
    <message>
        <source>not a buddy</source>
        <translation>对方不是你的好友</translation>
    </message>
    <message>
        <source>not a member of the group</source>
        <translation>你不是该群成员</translation>
    </message>
    <message>
        <source>not connected</source>
        <translation>没有连接到消息服务器</translation>
    </message>
    <message>
        <source>not connected to the messaging server</source>
        <translation>没有连接到消息服务器</translation>
    </message>
    <message>
        <source>not connected to the server</source>
        <translation>没有连接到消息服务器</translation>
    </message>
    <message>
        <source>not in the chatroom</source>
        <translation>你不在该聊天室中</translation>
    </message>
    <message>
        <source>not logged in</source>
        <translation>尚未登录</translation>
    </message>
    <message>
        <source>only the owner answers applications</source>
        <translation>只有群主可以处理入群申请</translation>
    </message>
    <message>
        <source>only the owner may change the subject</source>
        <translation>只有群主可以修改群名称</translation>
    </message>
    <message>
        <source>only the owner may dissolve the group</source>
        <translation>只有群主可以解散群组</translation>
    </message>
    <message>
        <source>only the owner may invite</source>
        <translation>只有群主可以邀请成员</translation>
    </message>
    <message>
        <source>only the owner may remove members</source>
        <translation>只有群主可以移除成员</translation>
    </message>
    <message>
        <source>only the owner may rename</source>
        <translation>只有群主可以修改群名称</translation>
    </message>
    <message>
        <source>only the owner may unban</source>
        <translation>只有群主可以解除禁言</translation>
    </message>
    <message>
        <source>only the owner sees the bans</source>
        <translation>只有群主可以查看黑名单</translation>
    </message>
    <message>
        <source>server unavailable</source>
        <translation>服务器不可用</translation>
    </message>
    <message>
        <source>session expired</source>
        <translation>登录已过期，请重新登录</translation>
    </message>
    <message>
        <source>signed in elsewhere</source>
        <translation>你的账号已在别处登录</translation>
    </message>
    <message>
        <source>store unavailable</source>
        <translation>本地存储不可用</translation>
    </message>
    <message>
        <source>the account exists with another password</source>
        <translation>该账号已存在，密码不同</translation>
    </message>
    <message>
        <source>the chatroom is full</source>
        <translation>聊天室已满</translation>
    </message>
    <message>
        <source>the file is larger than the server takes</source>
        <translation>文件太大，服务器不接收</translation>
    </message>
    <message>
        <source>the group admits its members only</source>
        <translation>该群组只允许群成员加入</translation>
    </message>
    <message>
        <source>the group cannot be joined</source>
        <translation>该群组不能加入</translation>
    </message>
    <message>
        <source>the group is full</source>
        <translation>群组人数已满</translation>
    </message>
    <message>
        <source>the group is not open yet</source>
        <translation>该群组尚未开放</translation>
    </message>
    <message>
        <source>the group takes no applications</source>
        <translation>该群组不接受申请</translation>
    </message>
    <message>
        <source>the group's owner does not own it</source>
        <translation>群主信息有误</translation>
    </message>
    <message>
        <source>the messaging server did not answer</source>
        <translation>消息服务器没有回应</translation>
    </message>
    <message>
        <source>the messaging server offers no TLS</source>
        <translation>消息服务器不支持加密连接</translation>
    </message>
    <message>
        <source>the messaging server offers no file upload</source>
        <translation>消息服务器不支持上传文件</translation>
    </message>
    <message>
        <source>the messaging server refused the stream</source>
        <translation>消息服务器拒绝了连接</translation>
    </message>
    <message>
        <source>the messaging server's certificate is not trusted</source>
        <translation>消息服务器的证书不受信任</translation>
    </message>
    <message>
        <source>the owner cannot be removed</source>
        <translation>不能移除群主</translation>
    </message>
    <message>
        <source>the owner dissolves the group instead</source>
        <translation>群主不能退出群组，只能解散</translation>
    </message>
    <message>
        <source>the session was ended</source>
        <translation>登录已结束，请重新登录</translation>
    </message>
    <message>
        <source>the upload slot is not usable</source>
        <translation>上传地址不可用</translation>
    </message>
    <message>
        <source>the user is not online</source>
        <translation>对方不在线</translation>
    </message>
    <message>
        <source>thumbnail file unavailable</source>
        <translation>缩略图文件不可用</translation>
    </message>
    <message>
        <source>too many members</source>
        <translation>成员太多</translation>
    </message>
    <message>
        <source>user already exists</source>
        <translation>用户已存在</translation>
    </message>
    <message>
        <source>user is banned from the group</source>
        <translation>该用户已被群组拉黑</translation>
    </message>
    <message>
        <source>user name and password are required</source>
        <translation>请输入用户名和密码</translation>
    </message>
    <message>
        <source>user not found</source>
        <translation>找不到该用户</translation>
    </message>
    <message>
        <source>wrong user name or password</source>
        <translation>用户名或密码错误</translation>
    </message>
    <message>
        <source>you are banned from the group</source>
        <translation>你已被禁止加入该群组</translation>
    </message>
    <message>
        <source>the operation failed</source>
        <translation>操作失败</translation>
    </message>
    <message>
        <source>no connection to the messaging service</source>
        <translation>网络连接失败，请稍后再试</translation>
    </message>
    <message>
        <source>the messaging service did not answer in time</source>
        <translation>消息服务器没有及时回应，请稍后再试</translation>
    </message>
    <message>
        <source>not found</source>
        <translation>找不到要操作的对象</translation>
    </message>
    <message>
        <source>not allowed</source>
        <translation>没有权限进行此操作</translation>
    </message>
    <message>
        <source>the request is not valid</source>
        <translation>请求无效</translation>
    </message>
    <message>
        <source>the sign-in was refused</source>
        <translation>登录被拒绝，请检查用户名和密码</translation>
    </message>
    <message>
        <source>it exists already</source>
        <translation>已经存在</translation>
    </message>
    <message>
        <source>busy</source>
        <translation>对方正忙</translation>
    </message>
    <message>
        <source>the file is not available</source>
        <translation>文件不可用</translation>
    </message>
    <message>
        <source>the message contains forbidden words</source>
        <translation>消息含有违禁词</translation>
    </message>
    <message>
        <source>the message is too long</source>
        <translation>消息太长，无法发送</translation>
    </message>
</context>
</TS>
